#include "support/delete_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "support/read_values.h"

namespace win32_reg::test {

// The ASSERT leaves only this helper, before any value is written and with no handle to close; the
// caller goes on. Storing the path as "y" makes the data of two keys differ even though their
// value names are the same.
void AddKey(HKEY parent, const std::string& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS)
        << "cannot create " << path;
    PutDword(key, "x", 1);
    PutAnsiText(key, "y", path);
    RegCloseKey(key);
}

namespace {

// Goes through the values of a key first, then recurses into its sub-keys. The handle stays the
// caller's at each level, so a failed ASSERT that returns from here leaves no key open: the level
// above closes the child it opened.
void List(HKEY key, const std::string& path, Contents& contents) {
    std::vector<char> name(16384);
    for (DWORD i = 0;; ++i) {
        // The length goes in as the buffer size and comes out as the name's length. Without this
        // reset, a long name after a short one would be refused with ERROR_MORE_DATA.
        DWORD length = static_cast<DWORD>(name.size());
        LONG result =
            RegEnumValueA(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        ASSERT_EQ(result, ERROR_SUCCESS) << "values of " << path;
        // The returned length leaves out the terminator. A default value has length 0, so below
        // "a\b" it is listed as "a\b:".
        contents.insert(path + ":" + std::string(name.data(), length));
    }
    for (const std::string& subKey : SubKeyNames(key)) {
        const std::string below = path.empty() ? subKey : path + "\\" + subKey;
        contents.insert(below);
        HKEY child = nullptr;
        ASSERT_EQ(RegOpenKeyExA(key, subKey.c_str(), 0, KEY_READ, &child), ERROR_SUCCESS) << below;
        List(child, below, contents);
        RegCloseKey(child);
    }
}

}  // namespace

Contents ContentsOf(HKEY key) {
    Contents contents;
    List(key, "", contents);
    return contents;
}

// A match must end at a separator: "a" takes away "a", "a\b" and "a:x" but leaves "ab". An empty
// key takes away the listed key's own values, such as ":x", and leaves "a:x". The size test comes
// first so that the separator is read inside the entry.
Contents Without(Contents contents, std::initializer_list<std::string> keys) {
    for (const std::string& key : keys) {
        for (auto it = contents.begin(); it != contents.end();) {
            const std::string& entry = *it;
            const bool below = entry.size() > key.size() &&
                               entry.compare(0, key.size(), key) == 0 &&
                               (entry[key.size()] == '\\' || entry[key.size()] == ':');
            // Erasing ends the life of the string that entry refers to, so both tests are done
            // before it, and the loop goes on from the iterator that erase returns.
            it = entry == key || below ? contents.erase(it) : std::next(it);
        }
    }
    return contents;
}

std::vector<std::string> NamesOf(const Interposer& interposer, std::string_view function) {
    std::vector<std::string> names;
    for (const CallRecord& call : interposer.Log()) {
        if (call.function == function) {
            names.push_back(call.name);
        }
    }
    return names;
}

std::vector<uint64_t> DetailsOf(const Interposer& interposer, std::string_view function) {
    std::vector<uint64_t> details;
    for (const CallRecord& call : interposer.Log()) {
        if (call.function == function) {
            details.push_back(call.detail);
        }
    }
    return details;
}

std::vector<std::string> DeletedKeys(const Interposer& interposer, std::string_view function) {
    std::vector<std::string> deleted;
    std::map<HKEY, std::string> openedAs;
    for (const CallRecord& call : interposer.Log()) {
        if (call.opened != nullptr) {
            openedAs[call.opened] = call.name;
        }
        if (call.function != function) {
            continue;
        }
        const auto open = openedAs.find(call.key);
        deleted.push_back(call.name.empty() && open != openedAs.end() ? open->second
                                                                      : "by name: " + call.name);
    }
    return deleted;
}

// The form is read from the last letter of the name, so a function without two forms, such as
// RegCloseKey, is left out for 'A' and 'W' alike.
std::vector<std::string> RegistryCallsInForm(const Interposer& interposer, char form) {
    std::vector<std::string> calls;
    for (const CallRecord& call : interposer.Log()) {
        if (call.function.starts_with("Reg") && call.function.back() == form) {
            calls.push_back(Describe(call));
        }
    }
    return calls;
}

InflatedCounts* InflatedCounts::active_ = nullptr;

// active_ is set before the first patch goes in, because a query that arrives through the patched
// import reads it at once.
InflatedCounts::InflatedCounts(HMODULE module, DWORD extraSubKeys, DWORD extraValues)
    : extraSubKeys_(extraSubKeys), extraValues_(extraValues) {
    EXPECT_EQ(active_, nullptr) << "one at a time";
    active_ = this;
    ansi_ = ImportPatch(module, "RegQueryInfoKeyA", reinterpret_cast<const void*>(&QueryA));
    EXPECT_TRUE(ansi_.ok()) << ansi_.error();
    wide_ = ImportPatch(module, "RegQueryInfoKeyW", reinterpret_cast<const void*>(&QueryW));
    EXPECT_TRUE(wide_.ok()) << wide_.error();
}

// The imports are put back before active_ is cleared; the other way round, a query in between
// would go through a null pointer.
InflatedCounts::~InflatedCounts() {
    wide_.Restore();
    ansi_.Restore();
    active_ = nullptr;
}

// Changes the caller's counts in place and hands the result on. With 2 extra sub-keys, a key that
// holds 3 reports 5. After a failed query the counts stay as they are, and a count that the caller
// did not ask for is null and passed over.
LONG InflatedCounts::Inflate(LONG result, LPDWORD subKeys, LPDWORD values) {
    if (result == ERROR_SUCCESS) {
        if (subKeys != nullptr) {
            *subKeys += active_->extraSubKeys_;
        }
        if (values != nullptr) {
            *values += active_->extraValues_;
        }
    }
    return result;
}

LONG WINAPI InflatedCounts::QueryA(HKEY key, LPSTR className, LPDWORD classLength, LPDWORD reserved,
                                   LPDWORD subKeys, LPDWORD longestSubKey, LPDWORD longestClass,
                                   LPDWORD values, LPDWORD longestValueName, LPDWORD longestValue,
                                   LPDWORD securityDescriptor, PFILETIME lastWrite) {
    // The real query is an argument of Inflate, so it has finished and filled in the counts before
    // Inflate adds to them.
    return Inflate(active_->ansi_.original_as<decltype(&RegQueryInfoKeyA)>()(
                       key, className, classLength, reserved, subKeys, longestSubKey, longestClass,
                       values, longestValueName, longestValue, securityDescriptor, lastWrite),
                   subKeys, values);
}

LONG WINAPI InflatedCounts::QueryW(HKEY key, LPWSTR className, LPDWORD classLength,
                                   LPDWORD reserved, LPDWORD subKeys, LPDWORD longestSubKey,
                                   LPDWORD longestClass, LPDWORD values, LPDWORD longestValueName,
                                   LPDWORD longestValue, LPDWORD securityDescriptor,
                                   PFILETIME lastWrite) {
    return Inflate(active_->wide_.original_as<decltype(&RegQueryInfoKeyW)>()(
                       key, className, classLength, reserved, subKeys, longestSubKey, longestClass,
                       values, longestValueName, longestValue, securityDescriptor, lastWrite),
                   subKeys, values);
}

BeforeFirstEnumeration* BeforeFirstEnumeration::active_ = nullptr;

// The two patches share one action, so whichever enumeration comes first runs it. An empty action
// makes ran() true from the start.
BeforeFirstEnumeration::BeforeFirstEnumeration(HMODULE module, std::function<void()> action)
    : action_(std::move(action)) {
    EXPECT_EQ(active_, nullptr) << "one at a time";
    active_ = this;
    keys_ = ImportPatch(module, "RegEnumKeyExW", reinterpret_cast<const void*>(&EnumKeyW));
    EXPECT_TRUE(keys_.ok()) << keys_.error();
    values_ = ImportPatch(module, "RegEnumValueW", reinterpret_cast<const void*>(&EnumValueW));
    EXPECT_TRUE(values_.ok()) << values_.error();
}

BeforeFirstEnumeration::~BeforeFirstEnumeration() {
    values_.Restore();
    keys_.Restore();
    active_ = nullptr;
}

void BeforeFirstEnumeration::RunOnce() {
    if (action_) {
        // The action is taken out before it runs. If it makes the module enumerate keys itself,
        // the nested call finds action_ empty and goes straight on instead of running it again.
        std::function<void()> action = std::exchange(action_, nullptr);
        action();
    }
}

LONG WINAPI BeforeFirstEnumeration::EnumKeyW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                                             LPDWORD reserved, LPWSTR className,
                                             LPDWORD classLength, PFILETIME lastWrite) {
    // The action comes before the forwarded call, so this enumeration already sees the changed
    // key.
    active_->RunOnce();
    return active_->keys_.original_as<decltype(&RegEnumKeyExW)>()(
        key, index, name, nameLength, reserved, className, classLength, lastWrite);
}

LONG WINAPI BeforeFirstEnumeration::EnumValueW(HKEY key, DWORD index, LPWSTR name,
                                               LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                                               LPBYTE data, LPDWORD dataSize) {
    active_->RunOnce();
    return active_->values_.original_as<decltype(&RegEnumValueW)>()(key, index, name, nameLength,
                                                                    reserved, type, data, dataSize);
}

// registry_ is a member and would otherwise be destroyed only after the base class's TearDown had
// run.
void DeleteFixture::TearDown() {
    registry_.Close();
    ModuleTest::TearDown();
}

void DeleteFixture::StartModule() {
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(entryResult_);
    ASSERT_NE(host_.FindInterface(win32_reg::IID_REGISTRY), nullptr);
}

// The properties are set before Ready, and the open keys and live blocks are taken after it, so
// that what the ready object itself holds does not count as a leak. The log is copied before the
// last reset. The status of Ready is returned unchecked for the test to judge, but a missing root
// key is a failure here.
tessel::Status DeleteFixture::MakeReady(bool writable, uint32_t clean, uint32_t view) {
    interposer_->ResetCounts();
    auto [status, registry] = tessel::RegistryObject::Create(host_);
    EXPECT_EQ(status, 0);
    registry_ = std::move(registry);
    EXPECT_EQ(registry_.SetReadOnly(!writable), 0);
    EXPECT_EQ(registry_.SetClean(clean), 0);
    // The two view bits are tested apart: KEY_WOW64_32KEY alone sets the first property and clears
    // the second, and 0 clears both.
    EXPECT_EQ(registry_.SetWow64Key32((view & KEY_WOW64_32KEY) != 0), 0);
    EXPECT_EQ(registry_.SetWow64Key64((view & KEY_WOW64_64KEY) != 0), 0);
    EXPECT_EQ(registry_.SetRootPoint(scratch_.RootText()), 0);
    const tessel::Status ready = registry_.Ready();
    root_ = registry_.RootHandle().value;
    EXPECT_NE(root_, nullptr);
    baseline_ = interposer_->OpenKeys();
    live_ = host_.heap().LiveBlocks();
    readyLog_ = interposer_->Log();
    interposer_->ResetCounts();
    return ready;
}

void DeleteFixture::FailOnce() {
    // The handle starts as a marker value, so the null check below shows that OpenKey wrote to it.
    HKEY key = reinterpret_cast<HKEY>(static_cast<uintptr_t>(UNTOUCHED));
    ASSERT_EQ(registry_.OpenKey(&key, nullptr, "no such key", 0), ERR_KEY_NOT_FOUND);
    ASSERT_EQ(key, nullptr);
    ASSERT_EQ(LastError(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    interposer_->ResetCounts();
}

uint32_t DeleteFixture::LastError() const {
    return LastWinError(registry_);
}

// Compares for equality, not for growth: a key or block of the ready object that has gone missing
// fails as well as one left over.
void DeleteFixture::ExpectNothingLeft() {
    EXPECT_EQ(interposer_->OpenKeys(), baseline_) << "keys left open\n" << interposer_->LogText();
    EXPECT_TRUE(interposer_->HandleErrors().empty());
    EXPECT_EQ(host_.heap().LiveBlocks(), live_) << "host blocks left allocated";
}

void DeleteTest::SetUp() {
    DeleteFixture::SetUp();
    // A failed ASSERT in the base SetUp returns only from there, so this check keeps the module
    // from being started on a half-built fixture.
    if (HasFatalFailure()) {
        return;
    }
    StartModule();
}

void Wow64DeleteTest::StartAs(bool wow64) {
    probe_.SetPlatformLevel(4);
    interposer_->SetWow64(wow64);
    StartModule();
}

}  // namespace win32_reg::test
