/*
 * Turns names in the ANSI code page into UTF-8 by way of UTF-16, and binds Registry objects to the
 * scratch key or a path below it.
 */
#include "client/client_fixture.h"

#include <utility>

#include "support/wide_names.h"

namespace win32_reg::test {

using tessel::reg::Options;
using tessel::reg::Registry;

std::string Utf8OfAnsi(std::string_view ansi) {
    return Utf8(WideFromAnsi(ansi));
}

std::wstring WideOfAnsi(std::string_view ansi) {
    return WideFromAnsi(ansi);
}

Registry ClientTest::OpenScratch(const Options& options) {
    auto opened = Registry::Open(host_, scratch_.RootText(), options);
    // EXPECT, because ASSERT cannot be used in a function that returns a value; the test goes on,
    // so callers check the Registry before using it.
    EXPECT_TRUE(Succeeded(opened)) << scratch_.RootText();
    return opened ? std::move(opened).value() : Registry();
}

Registry ClientTest::OpenBelow(std::string_view path, const Options& options) {
    const std::string root = scratch_.RootText() + "\\" + std::string(path);
    auto opened = Registry::Open(host_, root, options);
    EXPECT_TRUE(Succeeded(opened)) << root;
    return opened ? std::move(opened).value() : Registry();
}

std::optional<StoredValue> ClientTest::Stored(std::string_view name) const {
    return ReadStored(scratch_.key(), Utf8OfAnsi(name));
}

}  // namespace win32_reg::test
