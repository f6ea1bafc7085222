// Opening keys through the host: OpenKey by name (read-only and writable objects, creation,
// the fall-back to reading), OpenKeyByIndex, the close-parent flag, the view bits in the
// access masks, and which keys a caller may close.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/status.h"
#include "support/module_fixture.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;

// Start value for out keys. It tells three outcomes apart: still this value means the method never
// wrote, null means it cleared the key on failure, and anything else is a key handed out.
const HKEY UNTOUCHED_KEY = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0xdeadbeef));

// Lists the handles passed to RegCloseKey since the last ResetCounts, in call order. Refused
// closes are included, because the result is not looked at, so an entry means that a close was
// tried and not that it worked.
std::vector<HKEY> ClosedKeys(const Interposer& interposer) {
    std::vector<HKEY> keys;
    for (const CallRecord& call : interposer.Log()) {
        if (call.function == "RegCloseKey") {
            keys.push_back(call.key);
        }
    }
    return keys;
}

// The key that the last successful open or create of the module handed out.
HKEY LastOpened(const Interposer& interposer) {
    // Stays null when no open or create succeeded, which the refusal tests rely on. Otherwise
    // later records overwrite earlier ones, so after a retry this is the key of the second open.
    HKEY opened = nullptr;
    for (const CallRecord& call : interposer.Log()) {
        if (call.opened != nullptr) {
            opened = call.opened;
        }
    }
    return opened;
}

// Besides storing a number, this tests the rights of a handle: one opened with KEY_READ gets
// ERROR_ACCESS_DENIED, one with KEY_ALL_ACCESS succeeds.
LONG SetProbe(HKEY key, DWORD data) {
    return RegSetValueExA(key, "probe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                          sizeof(data));
}

// The probe value below parent\path, read with the Win32 API; nullopt when there is none.
std::optional<DWORD> ReadProbe(HKEY parent, const std::string& path) {
    DWORD data = 0;
    DWORD size = sizeof(data);
    // An empty path becomes a null subkey, so the value is read from the parent itself. The type
    // filter makes a probe of another type count as absent, like a missing key or any other error.
    if (RegGetValueA(parent, path.empty() ? nullptr : path.c_str(), "probe", RRF_RT_REG_DWORD,
                     nullptr, &data, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return data;
}

// True when RegCreateKeyExA with an empty name below parent\path reports a new key.
bool CreateReportsNew(HKEY parent, const std::string& path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(parent, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    HKEY again = nullptr;
    DWORD disposition = 0;
    // The class parameter is a pointer to non-const characters, so a string literal cannot be
    // passed and a writable empty array takes its place.
    char emptyClass[] = "";
    EXPECT_EQ(RegCreateKeyExA(key, "", 0, emptyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &again, &disposition),
              ERROR_SUCCESS);
    RegCloseKey(again);
    RegCloseKey(key);
    // The disposition starts at 0, so a failed create yields false besides failing the test. Both
    // handles are already closed, and the question leaves nothing open.
    return disposition == REG_CREATED_NEW_KEY;
}

class OpenKeyTest : public LoadedModuleTest {
  protected:
    // A ready object whose root key is the scratch key.
    RegistryObject OnScratch(bool readOnly) {
        // ReadyObject takes a writable flag, the reverse of this function's parameter.
        RegistryObject registry = ReadyObject(host_, scratch_.RootText(), !readOnly);
        root_ = registry.RootHandle().value;
        baseline_ = interposer_->OpenKeys();  // the user hive and the root key
        // The reset has to come last. Ready opens the root key itself, and that call would
        // otherwise lead every list of masks and calls that the tests compare.
        interposer_->ResetCounts();
        return registry;
    }

    // The result is relative to HKEY_CURRENT_USER, as KeyExists and ReadProbe expect. Names given
    // to OpenKey are relative to the root key and must not go through here.
    std::string Below(const std::string& name) const { return scratch_.path() + "\\" + name; }

    ScratchKey scratch_;
    HKEY root_ = nullptr;
    std::vector<HKEY> baseline_;
};

TEST_F(OpenKeyTest, ReadOnlyObjectOpensForReadingAndIgnoresTheCreateFlag) {
    CreateSubKey(scratch_.key(), "present");
    RegistryObject registry = OnScratch(true);

    HKEY key = UNTOUCHED_KEY;
    // The create flag is 1 on purpose. On a read-only object it must neither reach RegCreateKeyExA
    // nor widen the access mask.
    EXPECT_EQ(registry.OpenKey(&key, nullptr, "present", 1), 0);
    ASSERT_NE(key, nullptr);
    EXPECT_NE(key, UNTOUCHED_KEY);
    EXPECT_EQ(OpenMasks(*interposer_), std::vector<uint64_t>{KEY_READ});
    EXPECT_EQ(interposer_->Calls("RegCreateKeyExA"), 0u);
    ASSERT_FALSE(interposer_->Log().empty());
    EXPECT_EQ(interposer_->Log().back().key, root_) << "a null parent is the root key";
    EXPECT_EQ(interposer_->Log().back().name, "present");
    EXPECT_EQ(SetProbe(key, 1), ERROR_ACCESS_DENIED) << "the handle only reads";
    EXPECT_EQ(registry.CloseKey(key), 0);

    interposer_->ResetCounts();
    key = UNTOUCHED_KEY;
    // With the create flag still set, a missing key fails after a single open for reading. The out
    // key is cleared, so a caller cannot mistake its old content for a handle.
    EXPECT_EQ(registry.OpenKey(&key, nullptr, "missing", 1), ERR_KEY_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(OpenMasks(*interposer_), std::vector<uint64_t>{KEY_READ});
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Below("missing")));
}

TEST_F(OpenKeyTest, WritableObjectCreatesAKeyAndItsMissingParents) {
    RegistryObject registry = OnScratch(false);

    HKEY key = UNTOUCHED_KEY;
    // Creating has a status of its own, WARN_KEY_CREATED, while opening an existing key with the
    // same arguments gives 0 further down. Callers learn from it whether the key is new.
    EXPECT_EQ(registry.OpenKey(&key, nullptr, "a\\b\\c", 1), WARN_KEY_CREATED);
    ASSERT_NE(key, nullptr);
    EXPECT_NE(key, UNTOUCHED_KEY);
    EXPECT_EQ(registry.LastWinError().value, 0u);
    EXPECT_EQ(OpenMasks(*interposer_), std::vector<uint64_t>{KEY_ALL_ACCESS});
    EXPECT_EQ(interposer_->Calls("RegCreateKeyExA"), 1u);
    // No open is tried first: RegCreateKeyExA opens or creates in one step and reports which it
    // did.
    EXPECT_EQ(interposer_->Calls("RegOpenKeyExA"), 0u);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Below("a")));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Below("a\\b\\c")));

    // The handed-out key is the new key, open for writing.
    ASSERT_EQ(SetProbe(key, 0x1234), ERROR_SUCCESS);
    EXPECT_EQ(ReadProbe(HKEY_CURRENT_USER, Below("a\\b\\c")), 0x1234u);
    // The empty path reads the scratch key itself. A probe there would mean that the method had
    // handed out the root and not the new key.
    EXPECT_EQ(ReadProbe(scratch_.key(), ""), std::nullopt);
    EXPECT_EQ(registry.CloseKey(key), 0);

    // Existing keys, the new one and a parent made on the way, are opened: status 0.
    for (const char* name : {"a\\b\\c", "a"}) {
        SCOPED_TRACE(name);
        interposer_->ResetCounts();
        key = UNTOUCHED_KEY;
        EXPECT_EQ(registry.OpenKey(&key, nullptr, name, 1), 0);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(interposer_->Calls("RegCreateKeyExA"), 1u);
        EXPECT_EQ(registry.CloseKey(key), 0);
    }
    EXPECT_EQ(ReadProbe(HKEY_CURRENT_USER, Below("a\\b\\c")), 0x1234u) << "reopening kept it";
}

TEST_F(OpenKeyTest, WritableObjectWithoutCreateOpensForFullAccessAndCreatesNothing) {
    CreateSubKey(scratch_.key(), "present");
    RegistryObject registry = OnScratch(false);

    HKEY key = UNTOUCHED_KEY;
    // Without the create flag a writable object uses RegOpenKeyExA, but still asks for full
    // access, and the write below proves that it was granted.
    EXPECT_EQ(registry.OpenKey(&key, nullptr, "present", 0), 0);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(OpenMasks(*interposer_), std::vector<uint64_t>{KEY_ALL_ACCESS});
    EXPECT_EQ(interposer_->Calls("RegCreateKeyExA"), 0u);
    ASSERT_EQ(SetProbe(key, 7), ERROR_SUCCESS);
    EXPECT_EQ(ReadProbe(HKEY_CURRENT_USER, Below("present")), 7u);
    EXPECT_EQ(registry.CloseKey(key), 0);

    // A missing key is not access denied: one open, no second try.
    interposer_->ResetCounts();
    key = UNTOUCHED_KEY;
    EXPECT_EQ(registry.OpenKey(&key, nullptr, "missing", 0), ERR_KEY_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(OpenMasks(*interposer_), std::vector<uint64_t>{KEY_ALL_ACCESS});
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Below("missing")));
}

// Refused opens (interposed access denied): only a writable object opening without the create
// flag tries again, for reading.
TEST_F(OpenKeyTest, RefusedFullAccessFallsBackToReadingOnlyWhenOpeningWritable) {
    CreateSubKey(scratch_.key(), "present");
    struct Case {
        const char* name;
        bool readOnly;
        uint32_t create;
        uint32_t refusals;  // the first n opens or creates are refused
        Status status;
        uint32_t lastWinError;
        std::vector<uint64_t> masks;
    };
    // The first row traces the fall-back: KEY_ALL_ACCESS is refused, KEY_READ succeeds, so the
    // status is 0 and the last error is 0 again. In the second row the retry is refused too,
    // leaving error 5. The last two rows show one mask each, since neither a create nor an open
    // that already asked for reading is repeated.
    const Case cases[] = {
        {"writable, refused once", false, 0, 1, 0, 0, {KEY_ALL_ACCESS, KEY_READ}},
        {"writable, refused twice", false, 0, 2, ERR_ACCESS_DENIED, 5, {KEY_ALL_ACCESS, KEY_READ}},
        {"writable create, refused", false, 1, 1, ERR_ACCESS_DENIED, 5, {KEY_ALL_ACCESS}},
        {"read-only, refused", true, 0, 1, ERR_ACCESS_DENIED, 5, {KEY_READ}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryObject registry = OnScratch(c.readOnly);
        // Must follow the choice OpenKey makes: it creates only when the flag is set and the
        // object is writable. If the wrong function were refused, the open would simply succeed.
        const char* function = c.create != 0 && !c.readOnly ? "RegCreateKeyExA" : "RegOpenKeyExA";
        for (uint32_t n = 1; n <= c.refusals; ++n) {
            // Registered after OnScratch, because its Ready opens or creates the root key with
            // these same functions and would otherwise take the refusal.
            interposer_->FailCall(function, n, ERROR_ACCESS_DENIED);
        }
        HKEY key = UNTOUCHED_KEY;
        EXPECT_EQ(registry.OpenKey(&key, nullptr, "present", c.create), c.status);
        EXPECT_EQ(registry.LastWinError().value, c.lastWinError) << "the last open's result";
        EXPECT_EQ(OpenMasks(*interposer_), c.masks);
        if (Failed(c.status)) {
            EXPECT_EQ(key, nullptr);
            EXPECT_EQ(LastOpened(*interposer_), nullptr) << "nothing was opened";
        } else {
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key, LastOpened(*interposer_)) << "the key of the second open";
            // Status 0 does not promise a writable handle: after the fall-back the caller holds a
            // key that refuses writes.
            EXPECT_EQ(SetProbe(key, 1), ERROR_ACCESS_DENIED) << "opened for reading";
            EXPECT_EQ(registry.CloseKey(key), 0);
        }
        // The next row builds a new object, whose Ready must not meet a refusal left from this
        // one.
        interposer_->StopFailing(function);
    }
}

TEST_F(OpenKeyTest, NullAndEmptyNamesOpenASecondHandleToTheParent) {
    RegistryObject registry = OnScratch(false);
    HKEY child = nullptr;
    // This key is the caller's parent in the last two rows, so it has to stay open until the loop
    // is over.
    ASSERT_EQ(registry.OpenKey(&child, nullptr, "child", 1), WARN_KEY_CREATED);

    struct Case {
        const char* name;
        HKEY parent;
        const char* subKey;
        uint32_t create;
        std::string path;  // below HKEY_CURRENT_USER
    };
    const Case cases[] = {
        {"null name, root", nullptr, nullptr, 0, scratch_.path()},
        {"empty name, root", nullptr, "", 0, scratch_.path()},
        {"empty name with create, root", nullptr, "", 1, scratch_.path()},
        {"null name, caller's key", child, nullptr, 0, Below("child")},
        {"null name with create, caller's key", child, nullptr, 1, Below("child")},
    };
    // Raised before each write, giving 101 to 105. Several rows share one path, so a fixed number
    // could be read back from an earlier row although the current handle wrote nothing.
    DWORD probe = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        interposer_->ResetCounts();
        HKEY key = UNTOUCHED_KEY;
        // The status passes on what the create reported, and Wine reports an empty name
        // below an existing key as created: ask the registry the same question first.
        const Status expected =
            c.create != 0 && CreateReportsNew(HKEY_CURRENT_USER, c.path) ? WARN_KEY_CREATED : 0;
        EXPECT_EQ(registry.OpenKey(&key, c.parent, c.subKey, c.create), expected);
        ASSERT_NE(key, nullptr);
        EXPECT_NE(key, UNTOUCHED_KEY);
        // A shared handle would be trouble when closing: CloseKey refuses the root key's handle,
        // and closing the caller's parent would break the rows after it.
        EXPECT_NE(key, c.parent != nullptr ? c.parent : root_) << "a handle of its own";
        ASSERT_EQ(SetProbe(key, ++probe), ERROR_SUCCESS);
        EXPECT_EQ(ReadProbe(HKEY_CURRENT_USER, c.path), probe);
        EXPECT_EQ(registry.CloseKey(key), 0);
    }
    // The rows with the create flag must not add a key, even though their status may say that one
    // was created.
    EXPECT_EQ(SubKeyCount(scratch_.key()), 1u) << "only the child was created";
    EXPECT_EQ(registry.CloseKey(child), 0);
}

TEST_F(OpenKeyTest, NullOutKeyStillOpensAndClosesTheKeyAtOnce) {
    CreateSubKey(scratch_.key(), "present");
    RegistryObject registry = OnScratch(false);
    struct Case {
        const char* name;
        // Captureless lambdas convert to plain function pointers, so one table can hold calls with
        // different arguments. Each passes null as the out key.
        Status (*open)(const RegistryObject& registry);
        Status status;
    };
    const Case cases[] = {
        {"OpenKey with create",
         [](const RegistryObject& r) { return r.OpenKey(nullptr, nullptr, "new", 1); },
         WARN_KEY_CREATED},
        {"OpenKey",
         [](const RegistryObject& r) { return r.OpenKey(nullptr, nullptr, "present", 0); }, 0},
        {"OpenKeyByIndex",
         [](const RegistryObject& r) { return r.OpenKeyByIndex(nullptr, nullptr, 0, 0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        interposer_->ResetCounts();
        EXPECT_EQ(c.open(registry), c.status);
        // The handle is taken from the log because the caller never sees it. The module has to
        // close it itself, or nobody could and it would leak.
        const HKEY opened = LastOpened(*interposer_);
        ASSERT_NE(opened, nullptr) << "the key was opened";
        EXPECT_EQ(ClosedKeys(*interposer_), std::vector<HKEY>{opened}) << "and closed again";
        EXPECT_EQ(interposer_->OpenKeys(), baseline_);
    }
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Below("new")));
}

TEST_F(OpenKeyTest, OpenKeyByIndexAsksForFullAccessEvenOnAReadOnlyObjectAndNeverRetries) {
    CreateSubKey(scratch_.key(), "only");
    RegistryObject registry = OnScratch(true);

    HKEY key = UNTOUCHED_KEY;
    // The object is read-only, yet the mask below is KEY_ALL_ACCESS. OpenKeyByIndex does not look
    // at the read-only setting that OpenKey obeys.
    EXPECT_EQ(registry.OpenKeyByIndex(&key, nullptr, 0, 0), 0);
    ASSERT_NE(key, nullptr);
    EXPECT_NE(key, UNTOUCHED_KEY);
    EXPECT_EQ(OpenMasks(*interposer_), std::vector<uint64_t>{KEY_ALL_ACCESS});
    EXPECT_EQ(interposer_->Calls("RegCreateKeyExA"), 0u);
    EXPECT_EQ(interposer_->Log().back().key, root_);
    // The index is first turned into a name, and the key is then opened by that name below the
    // root.
    EXPECT_EQ(interposer_->Log().back().name, "only");
    ASSERT_EQ(SetProbe(key, 9), ERROR_SUCCESS) << "the handle writes";
    EXPECT_EQ(ReadProbe(HKEY_CURRENT_USER, Below("only")), 9u);
    EXPECT_EQ(registry.CloseKey(key), 0);

    interposer_->ResetCounts();
    interposer_->FailCall("RegOpenKeyExA", 1, ERROR_ACCESS_DENIED);
    key = UNTOUCHED_KEY;
    // A refusal ends the call here, whereas OpenKey on a writable object would retry with
    // KEY_READ. The close-parent flag is set as well, and still nothing is closed.
    EXPECT_EQ(registry.OpenKeyByIndex(&key, nullptr, 0, 1), ERR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(OpenMasks(*interposer_), std::vector<uint64_t>{KEY_ALL_ACCESS}) << "no retry";
    EXPECT_TRUE(ClosedKeys(*interposer_).empty());
}

TEST_F(OpenKeyTest, OpenKeyByIndexOpensInRegistryOrderAndRefusesIndexesPastTheEnd) {
    // Created out of order and in mixed case, so that creation order is unlikely to pass for the
    // order in which the registry lists them.
    for (const char* name : {"k2", "K0", "k1"}) {
        CreateSubKey(scratch_.key(), name);
    }
    RegistryObject registry = OnScratch(false);

    for (DWORD index = 0; index < 3; ++index) {
        SCOPED_TRACE("index " + std::to_string(index));
        char expected[16] = {};
        DWORD length = sizeof(expected);
        // The expected name comes from enumerating the same key through the test's own handle, so
        // the test fixes no sort order and only requires that the module agrees with the registry.
        ASSERT_EQ(RegEnumKeyExA(scratch_.key(), index, expected, &length, nullptr, nullptr, nullptr,
                                nullptr),
                  ERROR_SUCCESS);
        interposer_->ResetCounts();
        HKEY key = UNTOUCHED_KEY;
        EXPECT_EQ(registry.OpenKeyByIndex(&key, nullptr, index, 0), 0);
        ASSERT_NE(key, nullptr);
        ASSERT_EQ(interposer_->Log().back().function, "RegOpenKeyExA");
        EXPECT_EQ(interposer_->Log().back().name, expected);
        EXPECT_EQ(registry.CloseKey(key), 0);
    }

    struct Case {
        uint32_t index;
        Status status;
        uint32_t lastWinError;
        uint32_t countQueries;  // indexes above 10 are checked against the count first
    };
    // There are three subkeys. Index 3 is not above 10, so the enumeration runs and ends with
    // ERROR_NO_MORE_ITEMS, reported as ERR_KEY_NOT_FOUND. Index 11 is above 10, so the count is
    // queried, 11 lies past 3, and the result is ERR_INDEX_OUT_OF_RANGE with last error 0, because
    // no Win32 call failed. Rows 10 and 11 pin the boundary.
    const Case cases[] = {
        {3, ERR_KEY_NOT_FOUND, ERROR_NO_MORE_ITEMS, 0},
        {4, ERR_KEY_NOT_FOUND, ERROR_NO_MORE_ITEMS, 0},
        {10, ERR_KEY_NOT_FOUND, ERROR_NO_MORE_ITEMS, 0},
        {11, ERR_INDEX_OUT_OF_RANGE, 0, 1},
        {12, ERR_INDEX_OUT_OF_RANGE, 0, 1},
        {1000, ERR_INDEX_OUT_OF_RANGE, 0, 1},
        {0xFFFFFFFFu, ERR_INDEX_OUT_OF_RANGE, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        interposer_->ResetCounts();
        HKEY key = UNTOUCHED_KEY;
        EXPECT_EQ(registry.OpenKeyByIndex(&key, nullptr, c.index, 1), c.status);
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(registry.LastWinError().value, c.lastWinError);
        EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), c.countQueries);
        if (c.countQueries != 0) {
            EXPECT_EQ(interposer_->Calls("RegEnumKeyExA"), 0u) << "no walk past the end";
        }
        EXPECT_EQ(interposer_->Calls("RegOpenKeyExA"), 0u);
        EXPECT_EQ(interposer_->Calls("RegCreateKeyExA"), 0u);
        EXPECT_EQ(interposer_->Calls("RegCloseKey"), 0u);
    }
    EXPECT_EQ(SubKeyCount(scratch_.key()), 3u) << "nothing was created";
}

TEST_F(OpenKeyTest, CloseParentFlagLeavesTheRootKeyOpen) {
    CreateSubKey(scratch_.key(), "only");
    RegistryObject registry = OnScratch(true);
    // Null and the root's own handle must be treated alike. If only null were recognised, passing
    // the handle explicitly would close the key that the object itself depends on. HKEY{nullptr}
    // gives both list elements the same type.
    for (HKEY parent : {HKEY{nullptr}, root_}) {
        SCOPED_TRACE(parent == nullptr ? "null parent" : "the root key's handle");
        interposer_->ResetCounts();
        HKEY key = UNTOUCHED_KEY;
        EXPECT_EQ(registry.OpenKeyByIndex(&key, parent, 0, 1), 0);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key, LastOpened(*interposer_));
        // The last logged call is the open below the root, so no close came after it.
        EXPECT_EQ(interposer_->Log().back().key, root_);
        EXPECT_TRUE(ClosedKeys(*interposer_).empty()) << interposer_->LogText();
        EXPECT_EQ(registry.LastWinError().value, 0u);

        // The root handle is still open, and the object still works on it.
        EXPECT_EQ(SubKeyCount(root_), 1u);
        HKEY again = UNTOUCHED_KEY;
        // Uses the object once more with its implied parent, which would fail if the flag had
        // closed the root.
        EXPECT_EQ(registry.OpenKey(&again, nullptr, "only", 0), 0);
        EXPECT_EQ(registry.CloseKey(again), 0);
        EXPECT_EQ(registry.CloseKey(key), 0);
        EXPECT_EQ(interposer_->OpenKeys(), baseline_);
    }
}

TEST_F(OpenKeyTest, CloseParentFlagClosesACallersParentKey) {
    CreateSubKey(scratch_.key(), "parent\\child");
    RegistryObject registry = OnScratch(false);
    for (uint32_t closeParent : {0u, 1u}) {
        SCOPED_TRACE("close-parent flag " + std::to_string(closeParent));
        HKEY parent = nullptr;
        // Opened anew in each round, since the round with the flag set consumes it.
        ASSERT_EQ(registry.OpenKey(&parent, nullptr, "parent", 0), 0);
        interposer_->ResetCounts();

        HKEY key = UNTOUCHED_KEY;
        EXPECT_EQ(registry.OpenKeyByIndex(&key, parent, 0, closeParent), 0);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key, LastOpened(*interposer_));
        EXPECT_EQ(registry.LastWinError().value, 0u);
        // Writes 40 in the first round and 41 in the second, so the second cannot pass on what the
        // first left behind. With the flag set it also shows that the subkey outlives its parent's
        // handle.
        ASSERT_EQ(SetProbe(key, 40 + closeParent), ERROR_SUCCESS);
        EXPECT_EQ(ReadProbe(HKEY_CURRENT_USER, Below("parent\\child")), 40 + closeParent);

        // Expected open keys in opening order: hive, root, then the new subkey. The parent was
        // opened between root and subkey and must be gone when the flag is set.
        std::vector<HKEY> open = baseline_;
        open.push_back(key);
        if (closeParent != 0) {
            EXPECT_EQ(ClosedKeys(*interposer_), std::vector<HKEY>{parent});
            EXPECT_EQ(interposer_->OpenKeys(), open);
        } else {
            EXPECT_TRUE(ClosedKeys(*interposer_).empty());
            // Without the flag the parent still belongs to the caller, who has to close it.
            EXPECT_EQ(registry.CloseKey(parent), 0);
        }
        EXPECT_EQ(registry.CloseKey(key), 0);
    }
}

TEST_F(OpenKeyTest, FailedCloseOfTheParentStillHandsOutTheSubKey) {
    CreateSubKey(scratch_.key(), "parent\\child");
    RegistryObject registry = OnScratch(false);
    HKEY parent = nullptr;
    ASSERT_EQ(registry.OpenKey(&parent, nullptr, "parent", 0), 0);
    interposer_->ResetCounts();
    // The parent's close is the first RegCloseKey after the reset, so it is the one that fails, at
    // a point where the subkey is already open.
    interposer_->FailCall("RegCloseKey", 1, ERROR_INVALID_HANDLE);

    HKEY key = UNTOUCHED_KEY;
    // A failing status that still hands out a key is an exception to the rule seen elsewhere in
    // these tests, where failure leaves null. A caller that drops the key on any error would leak
    // it here.
    EXPECT_EQ(registry.OpenKeyByIndex(&key, parent, 0, 1), ERR_UNEXPECTED);
    EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(ERROR_INVALID_HANDLE));
    ASSERT_NE(key, nullptr);
    EXPECT_NE(key, UNTOUCHED_KEY);
    EXPECT_EQ(key, LastOpened(*interposer_));
    EXPECT_EQ(ClosedKeys(*interposer_), std::vector<HKEY>{parent});
    ASSERT_EQ(SetProbe(key, 5), ERROR_SUCCESS);
    EXPECT_EQ(ReadProbe(HKEY_CURRENT_USER, Below("parent\\child")), 5u);

    // The refused close left the parent open: the test closes it itself.
    interposer_->Release(parent);
    EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
    EXPECT_EQ(registry.CloseKey(key), 0);
}

TEST_F(OpenKeyTest, CloseKeyClosesACallersKey) {
    RegistryObject registry = OnScratch(false);
    HKEY key = nullptr;
    ASSERT_EQ(registry.OpenKey(&key, nullptr, "k", 1), WARN_KEY_CREATED);
    interposer_->ResetCounts();
    // A key from OpenKey belongs to the caller and is closed with exactly one RegCloseKey, after
    // which only the hive and the root remain open.
    EXPECT_EQ(registry.CloseKey(key), 0);
    EXPECT_EQ(ClosedKeys(*interposer_), std::vector<HKEY>{key});
    EXPECT_EQ(interposer_->Log().back().result, ERROR_SUCCESS);
    EXPECT_EQ(registry.LastWinError().value, 0u);
    EXPECT_EQ(interposer_->OpenKeys(), baseline_);
}

TEST_F(OpenKeyTest, CloseKeyRefusesTheRootKeyWhichStaysUsable) {
    CreateSubKey(scratch_.key(), "only");
    RegistryObject registry = OnScratch(true);
    for (HKEY key : {HKEY{nullptr}, root_}) {
        SCOPED_TRACE(key == nullptr ? "null key" : "the root key's handle");
        interposer_->ResetCounts();
        // Null stands for the root key here too, so both forms are refused before any Win32 call.
        // That is why the last error is 0 although the status is a failure.
        EXPECT_EQ(registry.CloseKey(key), ERR_BAD_PARAMETER);
        EXPECT_EQ(interposer_->Calls("RegCloseKey"), 0u);
        EXPECT_EQ(registry.LastWinError().value, 0u);
        EXPECT_EQ(interposer_->OpenKeys(), baseline_);

        EXPECT_EQ(SubKeyCount(root_), 1u) << "the handle is still open";
        HKEY child = UNTOUCHED_KEY;
        EXPECT_EQ(registry.OpenKey(&child, nullptr, "only", 0), 0);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(registry.CloseKey(child), 0);
    }
}

TEST_F(OpenKeyTest, CloseKeyOfAnInvalidHandleReportsTheRegistryError) {
    const HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x12345678));
    {
        // The inner block destroys the object before the checks below, so they also cover the
        // closing of its hive and root key.
        RegistryObject registry = OnScratch(false);
        EXPECT_EQ(registry.CloseKey(bogus), ERR_UNEXPECTED);
        EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(ERROR_INVALID_HANDLE));
        // The module does not check the handle against keys it has opened. It passes it to
        // RegCloseKey and reports what the registry answers.
        EXPECT_EQ(ClosedKeys(*interposer_), std::vector<HKEY>{bogus}) << "passed on unchanged";
        EXPECT_EQ(interposer_->OpenKeys(), baseline_);
    }
    EXPECT_TRUE(interposer_->OpenKeys().empty());
    // Closing a key the module never opened is a handle error to the interposer; here it is
    // the one this test makes.
    const std::vector<std::string> errors = interposer_->TakeHandleErrors();
    // Exactly one error: the object's closes on leaving the block add none of their own.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("RegCloseKey(0x12345678): not opened by the module"),
              std::string::npos)
        << errors[0];
}

// The view bits that join OpenKey's and OpenKeyByIndex's masks with PROP_WOW64_32KEY set, by
// the platform level the host reports at load and whether the process reports WOW64.
struct ViewCase {
    const char* name;
    // nullopt is the case where the host reports no level at all, which must behave like a level
    // that is too low.
    std::optional<uint32_t> platformLevel;
    bool wow64;
    uint64_t bits;
    // googletest finds this friend by argument-dependent lookup and prints the case name in
    // failures instead of the raw bytes of the struct.
    friend void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }
};

// Derives from ModuleTest and not LoadedModuleTest because the platform level and the WOW64 answer
// have to be in place before the module is started.
class OpenKeyViewTest : public ModuleTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(OpenKeyViewTest, ThirtyTwoBitViewJoinsEveryOpenOnlyWhenViewsAreUsable) {
    const ViewCase& c = GetParam();
    probe_.SetPlatformLevel(c.platformLevel);
    interposer_->SetWow64(c.wow64);
    ASSERT_EQ(Start(), 0);

    ScratchKey scratch;
    auto [status, registry] = RegistryObject::Create(host_);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(registry.SetReadOnly(false), 0);
    ASSERT_EQ(registry.SetWow64Key32(true), 0);
    ASSERT_EQ(registry.SetRootPoint(scratch.RootText()), 0);
    ASSERT_EQ(registry.Ready(), 0);
    interposer_->ResetCounts();

    HKEY key = nullptr;
    EXPECT_EQ(registry.OpenKey(&key, nullptr, "sub", 1), WARN_KEY_CREATED);
    EXPECT_EQ(registry.CloseKey(key), 0);
    EXPECT_EQ(registry.OpenKey(&key, nullptr, "sub", 0), 0);
    EXPECT_EQ(registry.CloseKey(key), 0);
    EXPECT_EQ(registry.OpenKeyByIndex(&key, nullptr, 0, 0), 0);
    EXPECT_EQ(registry.CloseKey(key), 0);
    ASSERT_EQ(registry.SetReadOnly(true), 0);
    EXPECT_EQ(registry.OpenKey(&key, nullptr, "sub", 0), 0);
    EXPECT_EQ(registry.CloseKey(key), 0);

    const uint64_t all = KEY_ALL_ACCESS | c.bits;
    EXPECT_EQ(OpenMasks(*interposer_), (std::vector<uint64_t>{all, all, all, KEY_READ | c.bits}));
    EXPECT_TRUE(KeyExists(scratch.key(), "sub"));
}

INSTANTIATE_TEST_SUITE_P(Platforms, OpenKeyViewTest,
                         ::testing::Values(ViewCase{"Level3", 3, false, 0},
                                           ViewCase{"Level3Wow64", 3, true, 0},
                                           ViewCase{"NoPlatformLevel", std::nullopt, false, 0},
                                           ViewCase{"Level4", 4, false, KEY_WOW64_32KEY},
                                           ViewCase{"Level4Wow64", 4, true, KEY_WOW64_32KEY}),
                         [](const ::testing::TestParamInfo<ViewCase>& test) {
                             return test.param.name;
                         });

}  // namespace
}  // namespace win32_reg::test
