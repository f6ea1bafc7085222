// Counting sub-keys and values, and the refusal of zero-extended hive numbers by every
// navigation method while the object holds a root key.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frame/host/system.h"
#include "frame/status.h"
#include "support/module_fixture.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;

// Marks an out key that was not written. It differs from null, so a method that clears the key can
// be told from one that leaves it alone.
const HKEY UNTOUCHED_KEY = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0xdeadbeef));

// A fatal assertion returns from this helper but not from the calling test, which goes on after a
// failed set-up.
void SetString(HKEY key, const char* name) {
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("v"), 2),
              ERROR_SUCCESS);
}

class NavigationTest : public LoadedModuleTest {
  protected:
    // A ready read-only object whose root key is the scratch key.
    RegistryObject OnScratch() {
        RegistryObject registry = ReadyObject(host_, scratch_.RootText());
        // The handle the object opened for itself, which is not the handle in scratch_. Tests
        // compare logged calls with it, so root_ is null until OnScratch has run.
        root_ = registry.RootHandle().value;
        return registry;
    }

    ScratchKey scratch_;
    HKEY root_ = nullptr;
};

TEST_F(NavigationTest, CountsOfSubKeysAndValuesMatchTheRegistry) {
    CreateSubKey(scratch_.key(), "empty");
    // The path with "below" puts a key one level deeper. It must not show in the count of "full",
    // which is 3 and covers direct sub-keys alone.
    for (const char* name : {"full\\one", "full\\two", "full\\three\\below"}) {
        CreateSubKey(scratch_.key(), name);
    }
    HKEY direct = nullptr;
    ASSERT_EQ(RegOpenKeyExA(scratch_.key(), "full", 0, KEY_ALL_ACCESS, &direct), ERROR_SUCCESS);
    SetString(direct, "a");
    SetString(direct, "b");
    SetString(direct, "");  // the default value counts too
    RegCloseKey(direct);
    SetString(scratch_.key(), "top");

    RegistryObject registry = OnScratch();
    HKEY empty = nullptr;
    HKEY full = nullptr;
    ASSERT_EQ(registry.OpenKey(&empty, nullptr, "empty", 0), 0);
    ASSERT_EQ(registry.OpenKey(&full, nullptr, "full", 0), 0);

    struct Case {
        const char* name;
        HKEY key;
        HKEY queried;
        DWORD subKeys;
        DWORD values;
    };
    // The root holds "empty" and "full", hence 2 sub-keys, and the value "top", hence 1. "queried"
    // is the handle the registry must see: the root handle for a null key, otherwise the key as
    // given.
    const Case cases[] = {
        {"root (null key)", nullptr, root_, 2, 1},
        {"no sub-keys, no values", empty, empty, 0, 0},
        {"three sub-keys, three values", full, full, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The direct count comes first, so that a mistake in the set-up shows up as such and not
        // as a fault of the methods.
        EXPECT_EQ(SubKeyCount(c.queried), c.subKeys);
        EXPECT_EQ(ValueCount(c.queried), c.values);

        // Placed after the direct counts, so that the log holds just the object's own calls. Each
        // method must manage with one query, which makes two.
        interposer_->ResetCounts();
        uint32_t subKeys = UNTOUCHED;
        EXPECT_EQ(registry.GetKeyCount(&subKeys, c.key), 0);
        EXPECT_EQ(subKeys, c.subKeys);
        uint32_t values = UNTOUCHED;
        EXPECT_EQ(registry.GetValueCount(&values, c.key), 0);
        EXPECT_EQ(values, c.values);

        EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), 2u);
        for (const CallRecord& call : interposer_->Log()) {
            EXPECT_EQ(call.key, c.queried) << Describe(call);
        }
        EXPECT_EQ(registry.LastWinError().value, 0u);
    }
    EXPECT_EQ(registry.CloseKey(full), 0);
    EXPECT_EQ(registry.CloseKey(empty), 0);
}

TEST_F(NavigationTest, CountsOfAnInvalidHandleFailWithTheRegistryError) {
    RegistryObject registry = OnScratch();
    // Lies outside 0x80000000 to 0x80000006, so it is not refused by the module and the registry
    // gets to judge it.
    const HKEY bogus = KeyValue(0x12345678);
    uint32_t count = UNTOUCHED;
    EXPECT_EQ(registry.GetKeyCount(&count, bogus), ERR_UNEXPECTED);
    EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(registry.GetValueCount(&count, bogus), ERR_UNEXPECTED);
    EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(ERROR_INVALID_HANDLE));
    ASSERT_FALSE(interposer_->Log().empty());
    EXPECT_EQ(interposer_->Log().back().key, bogus) << "passed on unchanged";
}

// What each method leaves in its out arguments.
struct Outputs {
    Outputs() { std::memset(buffer, 'x', sizeof(buffer)); }
    HKEY key = UNTOUCHED_KEY;
    uint32_t number = UNTOUCHED;  // size or count
    char buffer[32];
};

TEST_F(NavigationTest, ZeroExtendedHiveNumbersAreRefusedByEveryMethodBeforeAnyCall) {
    // A sub-key of this name exists below the root, and HKEY_LOCAL_MACHINE has one as well. A
    // method that wrongly fell back to the root, or took 0x80000002 for that hive, would therefore
    // not fail with "not found" by chance.
    CreateSubKey(scratch_.key(), "Software");
    RegistryObject registry = OnScratch();
    // Taken once before the loops, as no round may open or close a key.
    const std::vector<HKEY> open = interposer_->OpenKeys();

    using Call = Status (*)(const RegistryObject&, HKEY, Outputs&);
    struct Case {
        const char* method;
        Call call;
        bool nullsKey;                   // the out key becomes null
        std::optional<uint32_t> number;  // nullopt: left untouched
    };
    // The lambdas bring methods with different parameters to one signature. The expectations fall
    // into three groups: the two opening methods null the key, the two name methods set the size
    // to 0, and the closing and counting methods write nothing.
    const Case cases[] = {
        {"OpenKey",
         [](const RegistryObject& r, HKEY k, Outputs& o) {
             return r.OpenKey(&o.key, k, "Software", 1);
         },
         true, std::nullopt},
        {"OpenKeyByIndex",
         [](const RegistryObject& r, HKEY k, Outputs& o) {
             return r.OpenKeyByIndex(&o.key, k, 0, 1);
         },
         true, std::nullopt},
        {"CloseKey", [](const RegistryObject& r, HKEY k, Outputs&) { return r.CloseKey(k); }, false,
         std::nullopt},
        {"GetKeyName",
         [](const RegistryObject& r, HKEY k, Outputs& o) {
             return r.GetKeyName(&o.number, k, o.buffer, sizeof(o.buffer));
         },
         false, 0},
        {"GetKeyNameByIndex",
         [](const RegistryObject& r, HKEY k, Outputs& o) {
             return r.GetKeyNameByIndex(&o.number, k, 0, o.buffer, sizeof(o.buffer));
         },
         false, 0},
        {"GetKeyCount",
         [](const RegistryObject& r, HKEY k, Outputs& o) { return r.GetKeyCount(&o.number, k); },
         false, std::nullopt},
        {"GetValueCount",
         [](const RegistryObject& r, HKEY k, Outputs& o) { return r.GetValueCount(&o.number, k); },
         false, std::nullopt},
    };
    for (const Case& c : cases) {
        // Both ends of the refused range and one number from its middle.
        for (uint64_t hive : {0x80000000u, 0x80000002u, 0x80000006u}) {
            SCOPED_TRACE(std::string(c.method) + " of " + std::to_string(hive));
            // A failure first, so that the reset of the last error shows.
            interposer_->FailCall("RegQueryInfoKeyA", 1, ERROR_MORE_DATA);
            uint32_t count = 0;
            // Goes through a null key, so it reaches the registry and leaves ERROR_MORE_DATA as
            // the last error. Without it, the 0 expected after the refusal could simply be the
            // starting value.
            ASSERT_EQ(registry.GetKeyCount(&count, nullptr), ERR_BUFFER_TOO_SMALL);
            ASSERT_EQ(registry.LastWinError().value, static_cast<uint32_t>(ERROR_MORE_DATA));

            // Follows the staged failure, whose own query would otherwise stand in the log that
            // must be empty.
            interposer_->ResetCounts();
            const uint64_t allocations = host_.heap().Allocations();
            Outputs out;
            EXPECT_EQ(c.call(registry, KeyValue(hive), out), ERR_KEY_NOT_FOUND);
            EXPECT_TRUE(interposer_->Log().empty()) << interposer_->LogText();
            EXPECT_EQ(host_.heap().Allocations(), allocations);
            EXPECT_EQ(registry.LastWinError().value, 0u);
            EXPECT_EQ(out.key, c.nullsKey ? nullptr : UNTOUCHED_KEY);
            // Without an expected number the marker itself is expected, so one line covers both
            // "set to 0" and "left untouched".
            EXPECT_EQ(out.number, c.number.value_or(UNTOUCHED));
            EXPECT_EQ(std::string(out.buffer, sizeof(out.buffer)),
                      std::string(sizeof(out.buffer), 'x'));
            EXPECT_EQ(interposer_->OpenKeys(), open);
        }
    }
}

// Names longer than the registry takes: a status from the registry, nothing created, no key
// handed out. The root path itself may be long; only the key it names must exist.
TEST_F(NavigationTest, OverlongNamesGetTheRegistrysAnswer) {
    // Writable, so that a failure of the creating open can be put down to the name and not to a
    // read-only object.
    RegistryObject registry = ReadyObject(host_, scratch_.RootText(), /*writable=*/true);
    const std::string longName(300, 'k');
    HKEY direct = nullptr;
    // The direct call supplies the expected error, so the test compares the object with whatever
    // this Windows answers and does not fix a code.
    const LONG expected = RegCreateKeyExA(scratch_.key(), longName.c_str(), 0, nullptr, 0,
                                          KEY_ALL_ACCESS, nullptr, &direct, nullptr);
    ASSERT_NE(expected, ERROR_SUCCESS) << "the registry takes key names of up to 255 characters";
    for (uint32_t create : {0u, 1u}) {
        SCOPED_TRACE(create);
        HKEY key = UNTOUCHED_KEY;
        // The status is checked for failure alone, as it depends on the error Windows chose. The
        // exact error is compared through the last-error property.
        EXPECT_TRUE(Failed(registry.OpenKey(&key, nullptr, longName.c_str(), create)));
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(expected));
    }
    DWORD subKeys = UNTOUCHED;
    ASSERT_EQ(RegQueryInfoKeyA(scratch_.key(), nullptr, nullptr, nullptr, &subKeys, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u) << "nothing created";

    // SetRootStr records a path it cannot open unless the host asks for strict opens.
    const std::string path = scratch_.RootText() + "\\" + longName;
    // The call reports success although the open failed: the path is kept, the root handle stays
    // null and the last error tells why. With strict opens on, the same call with the same path
    // fails below.
    EXPECT_EQ(registry.SetRootStr(path.c_str(), 1), 0);
    EXPECT_EQ(registry.RootHandle().value, nullptr);
    EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(expected));
    EXPECT_EQ(registry.RootPoint().value, scratch_.path() + "\\" + longName)
        << "below the user's own hive, so without a short name";
    host_.SetHostBool(registry.get(), tessel::PROP_HOST_STRICT_OPEN, true);
    EXPECT_TRUE(Failed(registry.SetRootStr(path.c_str(), 1)));

    // A long path below an existing key is recorded and rendered whole.
    const std::string deep = "hklm\\" + std::string(5000, 'p');
    // The path has 5 + 5000 characters, and 5006 bytes are passed with the terminating null. The
    // number taken is 5000, without the "hklm\" prefix and the null. Strict opens are still on for
    // this object, yet setting the property succeeds for a key nobody created.
    uint32_t taken = UNTOUCHED;
    EXPECT_EQ(registry.SetProperty(PROP_ROOT_POINT, deep.c_str(),
                                   static_cast<uint32_t>(deep.size() + 1), &taken),
              0);
    EXPECT_EQ(taken, 5000u);
    uint32_t size = UNTOUCHED;
    // A null buffer of size 0 asks for the size and is not an error. The answer is 5 for the
    // prefix, 5000 for the rest and 1 for the null, 5006 in all.
    EXPECT_EQ(registry.GetProperty(PROP_ROOT_POINT, nullptr, 0, &size), 0);
    EXPECT_EQ(size, 5006u);
    EXPECT_EQ(registry.RootPoint().value, deep);
}

// A key handle closed before the call reaches the registry as it is and gets its answer.
TEST_F(NavigationTest, ClosedKeysGetTheRegistrysAnswer) {
    CreateSubKey(scratch_.key(), "Software");
    RegistryObject registry = OnScratch();
    HKEY closed = nullptr;
    ASSERT_EQ(registry.OpenKey(&closed, nullptr, "Software", 0), 0);
    // Windows may give a closed handle's number to the next object opened. A new key opened
    // between this line and the checks could make the handle valid again, so none is opened
    // successfully here.
    ASSERT_EQ(registry.CloseKey(closed), 0);

    uint32_t number = UNTOUCHED;
    EXPECT_EQ(registry.GetKeyCount(&number, closed), ERR_UNEXPECTED);
    EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(registry.GetValueCount(&number, closed), ERR_UNEXPECTED);
    char buffer[16];
    std::memset(buffer, 'x', sizeof(buffer));
    number = UNTOUCHED;
    // Here the size becomes 0 but the buffer keeps its marker bytes. GetKeyNameByIndex below gets
    // the same buffer and does change its first byte, which is checked at the end.
    EXPECT_EQ(registry.GetKeyName(&number, closed, buffer, sizeof(buffer)), ERR_UNEXPECTED);
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(sizeof(buffer), 'x'));
    EXPECT_EQ(registry.GetKeyNameByIndex(&number, closed, 0, buffer, sizeof(buffer)),
              ERR_UNEXPECTED);
    EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(ERROR_INVALID_HANDLE));
    HKEY key = UNTOUCHED_KEY;
    // The empty name would stand for the given key itself, so the failure comes from the closed
    // handle and not from a missing sub-key.
    EXPECT_EQ(registry.OpenKey(&key, closed, "", 0), ERR_UNEXPECTED);
    EXPECT_EQ(key, nullptr);
    // Set back to the marker, because the call above left null and a second null would prove
    // nothing.
    key = UNTOUCHED_KEY;
    EXPECT_EQ(registry.OpenKeyByIndex(&key, closed, 0, 1), ERR_UNEXPECTED);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(buffer[0], '\0') << "cleared before the enumeration call";
    EXPECT_EQ(std::string(buffer + 1, sizeof(buffer) - 1), std::string(sizeof(buffer) - 1, 'x'));
}

}  // namespace
}  // namespace win32_reg::test
