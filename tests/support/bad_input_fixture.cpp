/*
 * Sets up two sibling trees under the scratch key, each with a ready object of the module and
 * handles of the test's own, and runs every case between two balance readings. The family is
 * chosen before the module starts, since the module looks at it while loading. The value helpers
 * call the registry directly, so that results are checked without going through the module.
 */
#include "support/bad_input_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace win32_reg::test {

std::string FamilyName(const ::testing::TestParamInfo<Family>& info) {
    switch (info.param) {
        case Family::Nt:
            return "Nt";
        case Family::NineX:
            return "NineX";
        case Family::Wow64:
            return "Wow64";
    }
    return "Unknown";
}

void SetText(HKEY key, const std::string& name, const std::string& text) {
    // The size includes the terminator: "root" is stored as 5 bytes.
    EXPECT_EQ(
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1)),
        ERROR_SUCCESS);
}

std::optional<std::string> TextValue(HKEY key, const std::string& name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    // One zero byte more than the stored size ends the text even if the value was stored without a
    // terminator. The result stops at the first null.
    std::vector<char> bytes(size + 1, '\0');
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()),
                         &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::string(bytes.data());
}

std::optional<uint32_t> DwordValue(HKEY key, const std::string& name) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value)) {
        return std::nullopt;
    }
    return value;
}

bool HasValue(HKEY key, const std::string& name) {
    return RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void BadInputTest::SetUp() {
    ModuleTest::SetUp();
    // Read before the early return, because TearDown runs after a fatal failure in SetUp too and
    // subtracts it.
    casesAtStart_ = SweptCases();
    if (HasFatalFailure()) {
        return;
    }
    if (family_ == Family::NineX) {
        interposer_->SetVersion(0x80000A04);
    } else if (family_ == Family::Wow64) {
        interposer_->SetWow64(true);
    }
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(entryResult_);
    // Creating the deepest path brings the keys above it into being, which the OpenOwn calls below
    // rely on.
    CreateSubKey(scratch_.key(), "Src\\Sub\\Deeper");
    CreateSubKey(scratch_.key(), "Dst\\Foreign");
    src_ = OpenOwn("Src");
    dst_ = OpenOwn("Dst");
    foreign_ = OpenOwn("Src\\Sub");
    foreignDestination_ = OpenOwn("Dst\\Foreign");
    SetText(src_, "Inner", "root");
    SetText(foreign_, "Inner", "sub");
    registry_ = ReadyOn("Src");
    destination_ = ReadyOn("Dst");
    // Leaves the calls made by this preparation out of what a test counts.
    interposer_->ResetCounts();
}

void BadInputTest::TearDown() {
    registry_.Close();
    destination_.Close();
    // A handle is still null when SetUp stopped early or its open failed. The objects and these
    // keys are released before the base fixture ends.
    for (HKEY key : {src_, dst_, foreign_, foreignDestination_}) {
        if (key != nullptr) {
            RegCloseKey(key);
        }
    }
    ModuleTest::TearDown();
    ::testing::Test::RecordProperty("cases", static_cast<int>(SweptCases() - casesAtStart_));
}

void BadInputTest::RunCase(const std::string& what, const std::function<void()>& body,
                           size_t expectedHandleErrors) {
    SCOPED_TRACE(what);
    CaseBalance balance(host_, *interposer_);
    interposer_->ResetCounts();
    // Objects and keys that the body makes must be gone when it returns, or the check after it
    // reports them as gained. Resetting just before lets the body count its own calls from zero.
    body();
    balance.Check(expectedHandleErrors);
}

tessel::RegistryObject BadInputTest::ReadyOn(const std::string& path, bool writable) {
    return ReadyObject(host_, scratch_.RootText() + "\\" + path, writable);
}

tessel::RegistryObject BadInputTest::Unready() {
    auto [status, registry] = tessel::RegistryObject::Create(host_);
    EXPECT_EQ(status, 0);
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(registry);
}

HKEY BadInputTest::OpenOwn(const std::string& path) const {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(scratch_.key(), path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS)
        << path;
    return key;
}

}  // namespace win32_reg::test
