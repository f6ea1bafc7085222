/*
 * Provides bad or awkward arguments for registry calls and the means to see what a call did with
 * them: buffers that reveal overruns, unusual key handles, a shield that makes registry writes
 * fail, and a balance of memory, objects and handles. CaseBalance notes the counts when it is
 * built and Check compares against them, so it must be built before the call under test.
 */
#include "support/bad_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace win32_reg::test {

namespace {

size_t sweptCases = 0;

// Every function that writes or deletes, in both forms, the view-naming deletions included.
constexpr std::string_view SHIELDED[] = {
    "RegSetValueExA",  "RegSetValueExW",  "RegCreateKeyExA", "RegDeleteKeyA",   "RegDeleteKeyW",
    "RegDeleteKeyExA", "RegDeleteKeyExW", "RegDeleteValueA", "RegDeleteValueW",
};

bool IsRegistryCall(std::string_view function) {
    return function.starts_with("Reg") || function == "ZwQueryKey";
}

}  // namespace

// The data area is filled with the sentinel as well as the guards, which lets Extent find how far
// a call wrote.
GuardedBuffer::GuardedBuffer(size_t capacity)
    : capacity_(capacity), block_(capacity + 2 * GUARD_BYTES, SENTINEL) {}

bool GuardedBuffer::GuardsIntact() const {
    auto sentinel = [](char c) { return c == SENTINEL; };
    return std::all_of(block_.begin(), block_.begin() + GUARD_BYTES, sentinel) &&
           std::all_of(block_.end() - GUARD_BYTES, block_.end(), sentinel);
}

// Searches from the end for a changed byte: with "abc" written into 8 bytes it returns 3. A last
// written byte that equals the sentinel looks untouched and is not counted.
size_t GuardedBuffer::Extent() const {
    for (size_t i = capacity_; i > 0; --i) {
        if (data()[i - 1] != SENTINEL) {
            return i;
        }
    }
    return 0;
}

bool GuardedBuffer::Holds(std::string_view bytes) const {
    // The size test comes first so that memcmp stays within the data area.
    return bytes.size() <= capacity_ && std::memcmp(data(), bytes.data(), bytes.size()) == 0 &&
           Extent() <= bytes.size();
}

// Places the bytes directly before a page without access, so reading even one byte past them
// faults.
PageEndBytes::PageEndBytes(std::string_view bytes) : size_(static_cast<uint32_t>(bytes.size())) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    // With pages of 4096 bytes, 5 bytes give 2 usable pages and a third without access; the data
    // starts at offset 8187 and ends at 8192. Empty input still gets one usable page.
    const size_t pages = (bytes.size() + page - 1) / page + 1;
    region_ = VirtualAlloc(nullptr, (pages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    EXPECT_NE(region_, nullptr);
    // EXPECT_NE only records the failure, so the constructor has to leave before it touches the
    // region.
    if (region_ == nullptr) {
        return;
    }
    auto* end = static_cast<char*>(region_) + pages * page;
    std::memset(region_, GuardedBuffer::SENTINEL, pages * page);
    DWORD previous = 0;
    EXPECT_TRUE(VirtualProtect(end, page, PAGE_NOACCESS, &previous));
    data_ = end - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());
}

PageEndBytes::~PageEndBytes() {
    if (region_ != nullptr) {
        // MEM_RELEASE requires size 0 and the base address from VirtualAlloc, which is why region_
        // is kept beside data_.
        VirtualFree(region_, 0, MEM_RELEASE);
    }
}

// A length below 4 cuts the prefix itself: 2 gives "Lo".
std::string LongName(size_t length) {
    std::string name = "Long";
    name.resize(length, 'n');
    return name;
}

// Windows may give the same handle value to a key opened later, so the result should be used
// before anything else is opened.
HKEY ClosedKey(HKEY parent) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(parent, "", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    return key;
}

HKEY KeyArgument::Make(HKEY parent) const {
    return kind == KeyKind::Closed ? ClosedKey(parent) : key;
}

std::vector<KeyArgument> KeyArguments(HKEY foreign) {
    std::vector<KeyArgument> keys = {
        {KeyKind::Root, nullptr, "root (null)"},
        {KeyKind::Closed, nullptr, "closed"},
        {KeyKind::Foreign, foreign, "foreign"},
    };
    const char* hives[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",     "HKEY_LOCAL_MACHINE",
                           "HKEY_USERS",        "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG",
                           "HKEY_DYN_DATA"};
    // The names must stay in the order of the numbers: index 2 is 0x80000002, HKEY_LOCAL_MACHINE.
    // In a 64-bit process the first form is sign-extended to 0xFFFFFFFF80000002 and the second
    // stays 0x0000000080000002; in a 32-bit process both are equal.
    for (uint32_t i = 0; i < 7; ++i) {
        const uint32_t number = 0x80000000u + i;
        keys.push_back({KeyKind::Predefined,
                        reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(number))),
                        hives[i]});
        keys.push_back({KeyKind::ZeroExtended,
                        reinterpret_cast<HKEY>(static_cast<uintptr_t>(number)),
                        std::string(hives[i]) + " zero-extended"});
    }
    keys.push_back({KeyKind::AllBits, reinterpret_cast<HKEY>(~uintptr_t{0}), "all bits set"});
    return keys;
}

// Stays in force until UnshieldHives. Meanwhile calls on predefined keys cannot change the real
// hives through these functions.
void ShieldHives(Interposer& interposer) {
    for (std::string_view function : SHIELDED) {
        interposer.FailAll(function, ERROR_ACCESS_DENIED);
    }
}

void UnshieldHives(Interposer& interposer) {
    for (std::string_view function : SHIELDED) {
        interposer.StopFailing(function);
    }
}

size_t RegistryCalls(const Interposer& interposer) {
    return static_cast<size_t>(
        std::count_if(interposer.Log().begin(), interposer.Log().end(),
                      [](const CallRecord& call) { return IsRegistryCall(call.function); }));
}

HKEY FirstKeyArgument(const Interposer& interposer) {
    for (const CallRecord& call : interposer.Log()) {
        // Calls with a null key are passed over, so null comes back when no logged registry call
        // had a key.
        if (IsRegistryCall(call.function) && call.key != nullptr) {
            return call.key;
        }
    }
    return nullptr;
}

CaseBalance::CaseBalance(tessel::Host& host, Interposer& interposer)
    : host_(host),
      interposer_(interposer),
      blocks_(host.heap().LiveBlocks()),
      heapErrors_(host.heap().Errors().size()),
      objects_(host.LiveObjects()),
      keys_(interposer.OpenKeys()) {
    // Check counts all handle errors, not just new ones, so none may be left from before.
    EXPECT_TRUE(interposer.HandleErrors().empty()) << "handle errors before the case";
}

void CaseBalance::Check(size_t expectedHandleErrors) {
    ++sweptCases;
    EXPECT_EQ(host_.heap().CheckGuards(), 0u) << "host guard bytes damaged";
    const std::vector<std::string> heapErrors = host_.heap().Errors();
    // Heap errors stay in the host's list, so only those added since construction are reported.
    for (size_t i = heapErrors_; i < heapErrors.size(); ++i) {
        ADD_FAILURE() << "host heap: " << heapErrors[i];
    }
    EXPECT_EQ(host_.heap().LiveBlocks(), blocks_) << "host blocks gained or lost";
    EXPECT_EQ(host_.LiveObjects(), objects_) << "host objects gained or lost";
    EXPECT_EQ(interposer_.OpenKeys(), keys_) << "key handles gained or lost";
    // Taken away rather than only read, so that the next CaseBalance starts with none.
    const std::vector<std::string> errors = interposer_.TakeHandleErrors();
    EXPECT_EQ(errors.size(), expectedHandleErrors);
    if (errors.size() != expectedHandleErrors) {
        for (const std::string& error : errors) {
            ADD_FAILURE() << "handle error: " << error;
        }
    }
}

size_t SweptCases() {
    return sweptCases;
}

}  // namespace win32_reg::test
