// Module failures: exit 1 for a key or value that does not exist, 3 for any other failure;
// the error line names the command, the status, its code and the object's Windows error, in
// text and in JSON, with nothing on standard output and nothing written.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"

namespace win32_reg::test {
namespace {

class FailureTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        BuildTree(top(), layout_);
    }
    const Tree layout_ = {
        {"", {{"Count", DwordValue(7)}, {"Title", WideValue(u"Hello")}}},
        {"Sub", {{"Bin", BinaryValue({1, 2, 0xff})}}},
        {"Multi",
         {{"A", DwordValue(1)},
          {"List", {REG_MULTI_SZ, WideBytes(std::u16string_view(u"a\0b\0", 4))}}}},
    };
};

struct FailureCase {
    std::vector<std::string> arguments;
    int exitCode;
    const char* command;
    StatusCode status;
    uint32_t winError;
    const char* message = "";
};

// Stands for the copy's stop at Multi\List, which names the scratch key.
constexpr const char* MULTI_STOP = "$STOP";

std::vector<FailureCase> FailureCases() {
    return {
        // Keys and values that do not exist; nothing is created on the way.
        {{"query", "$K\\Missing"}, 1, "query", KEY_NOT_FOUND, 2, "key not found"},
        {{"query", "$K\\Missing", "--recursive"}, 1, "query", KEY_NOT_FOUND, 2, "key not found"},
        {{"get", "$K\\Missing", "Count"}, 1, "get", KEY_NOT_FOUND, 2, "key not found"},
        {{"get", "$K", "Missing"}, 1, "get", KEY_NOT_FOUND, 2, "value not found"},
        {{"get", "$K", "Missing", "--as", "wtext"}, 1, "get", KEY_NOT_FOUND, 2, "value not found"},
        {{"get", "$K\\Sub", ""}, 1, "get", KEY_NOT_FOUND, 2, "value not found"},
        {{"delete", "$K\\Missing"}, 1, "delete", KEY_NOT_FOUND, 2, "key not found"},
        {{"delete", "$K\\Missing\\Deeper"}, 1, "delete", KEY_NOT_FOUND, 2, "key not found"},
        {{"delete", "$K", "--value", "Missing"}, 1, "delete", KEY_NOT_FOUND, 2, "value not found"},
        {{"delete", "$K\\Missing", "--value", "Count"},
         1,
         "delete",
         KEY_NOT_FOUND,
         2,
         "key not found"},
        {{"clean", "$K\\Missing"}, 1, "clean", KEY_NOT_FOUND, 2, "key not found"},
        {{"copy", "$K\\Missing", "$K\\Copy"}, 1, "copy", KEY_NOT_FOUND, 2, "key not found"},
        // A read-only object asked to write.
        {{"set", "$K", "New", "dword", "1", "--read-only"}, 3, "set", READ_ONLY, 0},
        {{"delete", "$K\\Sub", "--read-only"}, 3, "delete", READ_ONLY, 0},
        {{"delete", "$K", "--value", "Count", "--read-only"}, 3, "delete", READ_ONLY, 0},
        {{"clean", "$K", "--read-only"}, 3, "clean", READ_ONLY, 0},
        {{"copy", "$K\\Sub", "$K", "--read-only"}, 3, "copy", READ_ONLY, 0},
        // Reads the module refuses.
        {{"get", "$K", "Count", "--as", "wtext"},
         3,
         "get",
         TYPE_MISMATCH,
         0,
         "the value is of type dword, which --as wtext does not read"},
        {{"get", "$K", "Count", "--as", "string"},
         3,
         "get",
         TYPE_MISMATCH,
         0,
         "the value is of type dword, which --as string does not read"},
        {{"get", "$K", "Title", "--as", "object"}, 3, "get", BAD_PARAMETER, 0},
        {{"get", "$K\\Sub", "Bin", "--as", "object"}, 3, "get", BAD_PARAMETER, 0},
        // Type ids the module refuses, and data too short for its id.
        {{"set", "$K", "New", "--type-id", "0", "00"}, 3, "set", BAD_PARAMETER, 0},
        {{"set", "$K", "New", "--type-id", "1", "00"}, 3, "set", BAD_PARAMETER, 0},
        {{"set", "$K", "New", "--type-id", "16", "00"}, 3, "set", BAD_PARAMETER, 0},
        {{"set", "$K", "New", "--type-id", "64", "00"}, 3, "set", BAD_PARAMETER, 0},
        {{"set", "$K", "New", "--type-id", "55", "00"}, 3, "set", NOT_IMPLEMENTED, 0},
        {{"set", "$K", "New", "--type-id", "5", "01020304050607"}, 3, "set", BAD_PARAMETER, 0},
        {{"set", "$K", "New", "--type-id", "51", "0102"}, 3, "set", BAD_PARAMETER, 0},
        // A copy of a value type the copy has no id for ends at that value, which it names.
        {{"copy", "$K\\Multi", "$K\\Copy"}, 3, "copy", BAD_PARAMETER, 0, MULTI_STOP},
    };
}

TEST_F(FailureTest, ErrorLinesAndExitCodes) {
    const auto Said = [&](const FailureCase& c) {
        return c.message == std::string_view(MULTI_STOP)
                   ? "stopped at value " + Below("Multi\\List") +
                         ": its type is one the module does not name, and so does not copy"
                   : std::string(c.message);
    };
    // The copy of Multi writes the values before its REG_MULTI_SZ, and no more.
    Tree expected = layout_;
    expected["Copy"] = {{"A", DwordValue(1)}};
    for (const FailureCase& c : FailureCases()) {
        ExpectRun(c.arguments,
                  {c.exitCode, "", ModuleError(c.command, c.status, c.winError, Said(c))});
        std::vector<std::string> json = c.arguments;
        json.push_back("--json");
        ExpectRun(json,
                  {c.exitCode, "", JsonModuleError(c.command, c.status, c.winError, Said(c))});
    }
    EXPECT_TRUE(SameTree(expected, Snapshot(top())));
}

// --trace shows the module's trace lines on standard error before the error line.
TEST_F(FailureTest, TraceLinesBeforeTheErrorLine) {
    const ProgramResult result = Run({"query", "$K\\Missing", "--trace", "300"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    const std::string error = ModuleError("query", KEY_NOT_FOUND, 2, "key not found");
    ASSERT_TRUE(result.err.ends_with(error)) << result.err;
    const std::string traced = result.err.substr(0, result.err.size() - error.size());
    EXPECT_NE(traced.find("Failed to open key " + scratch_.path() + "\\Missing"), std::string::npos)
        << traced;
}

// Trace lines of a command that succeeds go to standard error alone; its output stays as it is.
TEST_F(FailureTest, TraceLinesBesideTheOutput) {
    const ProgramResult result = Run({"query", "$K\\Sub", "--trace", "600"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out,
              Below("Sub") + "\n" + ValueLine(1, "Bin", "binary", "0102ff") + CountsTail(1, 0));
    EXPECT_NE(result.err.find("Registry_PROP_set_root_point RegPath: " + Below("Sub")),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
}

}  // namespace
}  // namespace win32_reg::test
