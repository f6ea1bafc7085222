/*
 * Checks the lookup from status code to name against a handwritten table, in which a code must
 * come back spelled exactly like its constant. Zero and 0x80000043 must give an empty text, which
 * is how a caller recognises a value without a name. A code left out of the table goes unchecked.
 */
#include <gtest/gtest.h>

#include "frame/status.h"
#include "tessel/status_name.h"

namespace {

using namespace tessel;
using namespace win32_reg;

TEST(StatusNameTest, NamesTheThirteenCodes) {
    struct Case {
        Status status;
        const char* name;
    };
    const Case cases[] = {
        {ERR_UNEXPECTED, "ERR_UNEXPECTED"},
        {ERR_NO_MEMORY, "ERR_NO_MEMORY"},
        {ERR_NOT_IMPLEMENTED, "ERR_NOT_IMPLEMENTED"},
        {ERR_BUFFER_TOO_SMALL, "ERR_BUFFER_TOO_SMALL"},
        {ERR_ACCESS_DENIED, "ERR_ACCESS_DENIED"},
        {ERR_BAD_PARAMETER, "ERR_BAD_PARAMETER"},
        {ERR_TYPE_MISMATCH, "ERR_TYPE_MISMATCH"},
        {ERR_READ_ONLY, "ERR_READ_ONLY"},
        {ERR_KEY_NOT_FOUND, "ERR_KEY_NOT_FOUND"},
        {ERR_INDEX_OUT_OF_RANGE, "ERR_INDEX_OUT_OF_RANGE"},
        {ERR_KEY_NOT_OPEN, "ERR_KEY_NOT_OPEN"},
        {ERR_ROOT_UNRESOLVED, "ERR_ROOT_UNRESOLVED"},
        {WARN_KEY_CREATED, "WARN_KEY_CREATED"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusName(c.status), c.name);
    }
    EXPECT_EQ(StatusName(0), "");
    EXPECT_EQ(StatusName(StatusOf(0x80000043)), "");
}

}  // namespace
