// Changing the root of a ready or configured object: SetRootStr opening a path at once,
// SetRootKey adopting an open key, and which of the keys involved the object closes, when,
// and exactly once.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host/system.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;

// A handle value with every bit set. SetRootKey takes it for no key at all, just like null, as the
// native query is then made with a null key.
const HKEY NO_KEY = reinterpret_cast<HKEY>(~uintptr_t{0});
// ZwQueryKey reports an NTSTATUS, not a Win32 error code, so the failure injected into it has to
// be one. The cast is needed because the value does not fit a signed LONG.
constexpr LONG STATUS_ACCESS_DENIED_NT = static_cast<LONG>(0xC0000022u);

// Lets a brace list stand inside a gtest macro, whose arguments the preprocessor would otherwise
// split at the commas. Comparing as sets ignores the order in which keys were opened.
std::set<HKEY> Keys(std::initializer_list<HKEY> keys) {
    return std::set<HKEY>(keys);
}

// Renders a handle as the trace does: the low 32 bits, zero-padded to eight hex digits. A handle
// of 0x1a4 gives 000001a4, and HKEY_CURRENT_USER gives 80000001 even where it is sign-extended to
// 64 bits.
std::string Low32(HKEY key) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(key) & 0xFFFFFFFFu));
    return text;
}

// A key handle value and the point in the call log from which it is the key in question: a
// handle value that is closed may be handed out again by a later open.
struct Tracked {
    HKEY key = nullptr;
    size_t from = 0;
};

class RootChangeTest : public LoadedModuleTest {
  protected:
    RegistryObject Create(bool readOnly = true) {
        auto [status, object] = RegistryObject::Create(host_);
        EXPECT_EQ(status, 0);
        if (!readOnly) {
            EXPECT_EQ(object.SetReadOnly(false), 0);
        }
        // The move is written out because object is a structured binding, which a return statement
        // does not move by itself.
        return std::move(object);
    }
    // Decides what a failed open in SetRootStr means: with the property set the call fails and the
    // old root stays, without it the path is recorded and the call succeeds with no root key.
    void SetStrict(const RegistryObject& registry, bool strict) {
        host_.SetHostBool(registry.get(), tessel::PROP_HOST_STRICT_OPEN, strict);
    }

    std::string Path(const RegistryObject& registry) {
        auto [status, text] = registry.RootPoint();
        EXPECT_EQ(status, 0);
        return text;
    }
    HKEY Root(const RegistryObject& registry) {
        auto [status, key] = registry.RootHandle();
        EXPECT_EQ(status, 0);
        return key;
    }
    uint32_t LastError(const RegistryObject& registry) {
        auto [status, value] = registry.LastWinError();
        EXPECT_EQ(status, 0);
        return value;
    }
    // Leaves a Windows error in the object, so that a later success must reset it.
    void LeaveLastError(const RegistryObject& registry) {
        // The failing call is on a predefined hive, so it needs no root key and leaves the
        // object's root alone. ERROR_ACCESS_DENIED is the 5 expected below.
        interposer_->FailCall("RegQueryInfoKeyA", 1, ERROR_ACCESS_DENIED);
        uint32_t count = 0xdeadbeef;
        EXPECT_EQ(registry.GetKeyCount(&count, HKEY_CURRENT_USER), ERR_ACCESS_DENIED);
        EXPECT_EQ(LastError(registry), 5u);
    }

    size_t Mark() const { return interposer_->Log().size(); }
    Tracked Track(HKEY key) const { return {key, Mark()}; }
    std::vector<CallRecord> CallsSince(size_t mark, std::string_view function) const {
        std::vector<CallRecord> calls;
        const auto& log = interposer_->Log();
        for (size_t i = mark; i < log.size(); ++i) {
            if (log[i].function == function) {
                calls.push_back(log[i]);
            }
        }
        return calls;
    }
    // RegCloseKey calls of the tracked key, up to an open that hands the value out again.
    size_t Closes(const Tracked& tracked) const {
        size_t closes = 0;
        const auto& log = interposer_->Log();
        for (size_t i = tracked.from; i < log.size(); ++i) {
            if (log[i].opened == tracked.key) {
                break;
            }
            if (log[i].function == "RegCloseKey" && log[i].key == tracked.key) {
                ++closes;
            }
        }
        return closes;
    }
    std::set<HKEY> Open() const {
        const std::vector<HKEY> keys = interposer_->OpenKeys();
        return std::set<HKEY>(keys.begin(), keys.end());
    }
    std::vector<std::string> Lines(uint32_t level) { return TraceTexts(probe_, level); }

    // SetRootStr of an existing absolute path below the user hive: the hive the call opened
    // and the root key.
    struct Rooted {
        Tracked hive;
        Tracked root;
    };
    // Works when the token's user hive can be found, because it expects two opens: the hive below
    // HKEY_USERS, then the path below that hive. The flag decides whether the root key this call
    // replaces is closed.
    Rooted RootAt(const RegistryObject& registry, const std::string& text, uint32_t flag = 0) {
        const size_t mark = Mark();
        EXPECT_EQ(registry.SetRootStr(text.c_str(), flag), 0) << text;
        const std::vector<CallRecord> opens = CallsSince(mark, "RegOpenKeyExA");
        EXPECT_EQ(opens.size(), 2u) << interposer_->LogText();
        // A failed expectation does not end the function, so this return keeps the indexing below
        // within the vector.
        if (opens.size() != 2) {
            return {};
        }
        EXPECT_EQ(opens[0].key, HKEY_USERS);
        EXPECT_NE(opens[0].opened, nullptr) << "the user hive through the token";
        EXPECT_EQ(opens[1].key, opens[0].opened);
        EXPECT_EQ(Root(registry), opens[1].opened);
        return {Track(opens[0].opened), Track(opens[1].opened)};
    }
};

// --- SetRootStr ---------------------------------------------------------------------------

struct AbsoluteCase {
    const char* name;
    const char* prefix;  // put before the scratch path
    bool readOnly;
    bool userHiveFound;  // false: the token names an unknown user, so HKEY_CURRENT_USER
};

TEST_F(RootChangeTest, AbsoluteTextOpensTheExistingKeyAtOnceWithFullAccess) {
    ScratchKey scratch;
    const AbsoluteCase cases[] = {
        {"short prefix", "hkcu\\", true, true},
        {"long prefix after a backslash", "\\HKEY_CURRENT_USER\\", true, true},
        {"writable object", "HKCU\\", false, true},
        {"fallback hive", "hkcu\\", true, false},
    };
    for (const AbsoluteCase& c : cases) {
        SCOPED_TRACE(c.name);
        probe_.SetTokenNameOverride(c.userHiveFound ? std::nullopt
                                                    : std::optional<std::string>("S-1-5-21-9-9"));
        const std::string text = c.prefix + scratch.path();
        RegistryObject registry = Create(c.readOnly);
        LeaveLastError(registry);
        probe_.ClearTrace();
        const size_t mark = Mark();

        EXPECT_EQ(registry.SetRootStr(text.c_str(), 1), 0);

        const std::vector<CallRecord> opens = CallsSince(mark, "RegOpenKeyExA");
        ASSERT_EQ(opens.size(), 2u) << interposer_->LogText();
        EXPECT_EQ(opens[0].key, HKEY_USERS);
        const HKEY parent = c.userHiveFound ? opens[0].opened : HKEY_CURRENT_USER;
        ASSERT_NE(parent, nullptr);
        const CallRecord& open = opens[1];
        EXPECT_EQ(open.key, parent);
        EXPECT_EQ(open.name, scratch.path());
        EXPECT_EQ(open.detail, static_cast<uint64_t>(KEY_ALL_ACCESS)) << "whatever readOnly says";
        ASSERT_NE(open.opened, nullptr);
        EXPECT_TRUE(CallsSince(mark, "RegCreateKeyExA").empty());

        EXPECT_EQ(Root(registry), open.opened);
        EXPECT_EQ(Path(registry), c.userHiveFound ? scratch.path() : "hkcu\\" + scratch.path());
        EXPECT_EQ(LastError(registry), 0u);
        EXPECT_EQ(Lines(600), std::vector<std::string>{
                                  "reg\tRegistry_PROP_set_root_str RegPath: " +
                                  std::string(c.prefix[0] == '\\' ? c.prefix + 1 : c.prefix) +
                                  scratch.path() + " RegHandle: " + Low32(parent)});
        if (c.userHiveFound) {
            EXPECT_EQ(Open(), Keys({parent, open.opened}));
        } else {
            EXPECT_EQ(Open(), Keys({open.opened}));
        }

        // The root key is the scratch key itself, open for writing even on a read-only
        // object.
        const DWORD data = 0x600d;
        ASSERT_EQ(RegSetValueExA(open.opened, "probe", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&data), sizeof data),
                  ERROR_SUCCESS);
        DWORD read = 0;
        DWORD size = sizeof read;
        EXPECT_EQ(RegQueryValueExA(scratch.key(), "probe", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&read), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(read, data);
        RegDeleteValueA(scratch.key(), "probe");

        const Tracked root = Track(open.opened);
        EXPECT_EQ(registry.Close(), 0);
        EXPECT_EQ(Closes(root), 1u) << "a key SetRootStr opened is closed at OnClose";
        EXPECT_TRUE(interposer_->OpenKeys().empty());
    }
    probe_.SetTokenNameOverride(std::nullopt);
}

TEST_F(RootChangeTest, MissingKeyIsRecordedWithoutRootKeyAndCreatedWhenReady) {
    ScratchKey scratch;
    const std::string missing = scratch.path() + "\\missing\\deeper";
    RegistryObject registry = Create(/*readOnly=*/false);
    const Rooted before = RootAt(registry, scratch.RootText());
    const size_t mark = Mark();

    // Without strict open the failure shows up in the last error alone: the status is 0, the 2 is
    // ERROR_FILE_NOT_FOUND, and the root key is gone.
    EXPECT_EQ(registry.SetRootStr(("hkcu\\" + missing).c_str(), 1), 0);
    EXPECT_EQ(LastError(registry), 2u);
    EXPECT_EQ(Root(registry), nullptr);
    EXPECT_EQ(Path(registry), missing);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, missing)) << "SetRootStr never creates";
    EXPECT_TRUE(CallsSince(mark, "RegCreateKeyExA").empty());
    EXPECT_EQ(Closes(before.root), 1u) << "the previous root key, closed on request";
    EXPECT_EQ(Closes(before.hive), 1u) << "the owned hive it replaced";
    const std::vector<CallRecord> opens = CallsSince(mark, "RegOpenKeyExA");
    // The hive open succeeded and the open of the path failed. The hive stays as the new parent
    // key, ready for the create below.
    ASSERT_EQ(opens.size(), 2u);
    const Tracked hive = Track(opens[0].opened);
    EXPECT_EQ(Open(), Keys({hive.key}));
    EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), 1u) << "the recorded path";

    // The recorded path is what the object creates when it becomes ready.
    EXPECT_EQ(registry.Ready(), 0);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, missing));
    const std::vector<CallRecord> creates = CallsSince(mark, "RegCreateKeyExA");
    // One RegCreateKeyExA call makes both missing levels, and it happens because the object is
    // writable; a read-only object would fail to become ready here.
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].key, hive.key);
    EXPECT_EQ(creates[0].name, missing);
    const Tracked ready = Track(creates[0].opened);
    EXPECT_EQ(Root(registry), ready.key);
    EXPECT_EQ(Open(), Keys({hive.key, ready.key}));

    EXPECT_EQ(registry.Close(), 0);
    EXPECT_EQ(Closes(ready), 1u);
    EXPECT_EQ(Closes(hive), 1u);
}

struct StrictFailureCase {
    const char* name;
    const char* prefix;  // put before the scratch path; null: the text alone
    const char* text;
    LONG injected;  // 0: the key is really missing
    Status status;
    uint32_t winError;
    size_t hiveOpens;  // user hives opened (and closed again) by the call
};

TEST_F(RootChangeTest, FailedOpenWithStrictOpenChangesNothingButTheLastError) {
    ScratchKey scratch;
    CreateSubKey(scratch.key(), "there");
    const StrictFailureCase cases[] = {
        {"missing below the user hive", "hkcu\\", "\\missing", 0, ERR_KEY_NOT_FOUND, 2, 1},
        {"missing, long prefix", "\\HKEY_CURRENT_USER\\", "\\missing", 0, ERR_KEY_NOT_FOUND, 2, 1},
        {"missing below a predefined hive", nullptr, "hklm\\Software\\Win32RegTestsMissing", 0,
         ERR_KEY_NOT_FOUND, 2, 0},
        {"missing below the root key", nullptr, "missing", 0, ERR_KEY_NOT_FOUND, 2, 0},
        {"access denied below the root key", nullptr, "there", ERROR_ACCESS_DENIED,
         ERR_ACCESS_DENIED, 5, 0},
    };
    // One object serves all cases, because a strict failure has to leave it exactly as it was; a
    // case that changed the root or the path would upset the next one too.
    RegistryObject registry = Create();
    const Rooted rooted = RootAt(registry, scratch.RootText());
    SetStrict(registry, true);
    for (const StrictFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            c.prefix != nullptr ? c.prefix + scratch.path() + c.text : std::string(c.text);
        // No prefix and no leading h: this picks the texts missing and there, and leaves out the
        // one that starts with hklm.
        const bool belowRoot = c.prefix == nullptr && c.text[0] != 'h';
        // The injected error hits the next RegOpenKeyExA. That is the right one because a relative
        // text needs a single open; with a user hive it would hit the hive instead.
        if (c.injected != 0) {
            interposer_->FailCall("RegOpenKeyExA", 1, c.injected);
        }
        const size_t mark = Mark();

        EXPECT_EQ(registry.SetRootStr(text.c_str(), 1), c.status);
        EXPECT_EQ(LastError(registry), c.winError);
        EXPECT_EQ(Root(registry), rooted.root.key);
        EXPECT_EQ(Path(registry), scratch.path());
        EXPECT_EQ(Open(), Keys({rooted.hive.key, rooted.root.key}))
            << "a hive opened for the text is closed again";
        EXPECT_EQ(Closes(rooted.root), 0u);
        EXPECT_EQ(Closes(rooted.hive), 0u);
        EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), 1u) << "only the kept path";

        const std::vector<CallRecord> opens = CallsSince(mark, "RegOpenKeyExA");
        // The open of the key itself comes on top of the hive opens: 1 + 1 = 2 below the user
        // hive, 0 + 1 = 1 below hklm or the root key.
        ASSERT_EQ(opens.size(), c.hiveOpens + 1);
        if (belowRoot) {
            EXPECT_EQ(opens.back().key, rooted.root.key) << "a relative text opens below root";
            EXPECT_EQ(opens.back().name, c.text);
        }
        const std::vector<CallRecord> closes = CallsSince(mark, "RegCloseKey");
        // The hive is closed here because the failed call does not make it the parent key; the two
        // keys the object had before are not touched.
        ASSERT_EQ(closes.size(), c.hiveOpens);
        if (c.hiveOpens == 1) {
            EXPECT_EQ(closes[0].key, opens[0].opened);
        }
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, scratch.path() + "\\missing"));

    EXPECT_EQ(registry.Close(), 0);
    EXPECT_EQ(Closes(rooted.root), 1u);
    EXPECT_EQ(Closes(rooted.hive), 1u);
}

TEST_F(RootChangeTest, RelativeTextWithoutRootKeyFailsToOpen) {
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "lenient");
        RegistryObject registry = Create();
        SetStrict(registry, strict);
        const size_t mark = Mark();

        // A null parent makes the open fail with a code that Windows picks, so the checks below
        // compare with the logged result instead of a fixed number.
        EXPECT_EQ(registry.SetRootStr("Software\\X", 0), strict ? ERR_UNEXPECTED : 0);
        const std::vector<CallRecord> opens = CallsSince(mark, "RegOpenKeyExA");
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].key, nullptr) << "below the missing root key";
        EXPECT_EQ(opens[0].name, "Software\\X");
        EXPECT_NE(opens[0].result, ERROR_SUCCESS);
        EXPECT_EQ(LastError(registry), static_cast<uint32_t>(opens[0].result));
        EXPECT_EQ(Root(registry), nullptr);
        // The lenient object keeps the relative text as its whole path, which is its one live
        // block; the strict one has recorded nothing and holds none.
        EXPECT_EQ(Path(registry), strict ? "" : "Software\\X");
        EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), strict ? 0u : 1u);
        EXPECT_EQ(interposer_->KeysOpened(), 0u);
    }
}

TEST_F(RootChangeTest, RelativeTextOpensTheRemainderBelowTheRootKey) {
    ScratchKey scratch;
    CreateSubKey(scratch.key(), "a\\b");
    for (uint32_t flag : {0u, 1u}) {
        SCOPED_TRACE(flag);
        RegistryObject registry = Create();
        const Rooted old = RootAt(registry, scratch.RootText());
        LeaveLastError(registry);
        probe_.ClearTrace();
        const size_t mark = Mark();

        EXPECT_EQ(registry.SetRootStr("a\\b\\", flag), 0);

        const std::vector<CallRecord> opens = CallsSince(mark, "RegOpenKeyExA");
        ASSERT_EQ(opens.size(), 1u) << "no hive is looked up for a relative text";
        EXPECT_EQ(opens[0].key, old.root.key);
        EXPECT_EQ(opens[0].name, "a\\b");
        EXPECT_EQ(opens[0].detail, static_cast<uint64_t>(KEY_ALL_ACCESS));
        const Tracked root = Track(opens[0].opened);
        ASSERT_NE(root.key, nullptr);
        EXPECT_EQ(Root(registry), root.key);
        EXPECT_EQ(Path(registry), scratch.path() + "\\a\\b");
        EXPECT_EQ(LastError(registry), 0u);
        EXPECT_EQ(Lines(600),
                  std::vector<std::string>{"reg\tRegistry_PROP_set_root_str RegPath: a\\b\\ "
                                           "RegHandle: " +
                                           Low32(old.hive.key)});
        EXPECT_EQ(Closes(old.hive), 0u) << "the parent key stays";
        EXPECT_EQ(Closes(old.root), flag);
        if (flag != 0) {
            EXPECT_EQ(Open(), Keys({old.hive.key, root.key}));
        } else {
            EXPECT_EQ(Open(), Keys({old.hive.key, old.root.key, root.key}))
                << "the replaced key is the caller's now";
            interposer_->Release(old.root.key);
            EXPECT_EQ(RegCloseKey(old.root.key), ERROR_SUCCESS);
        }

        // The new root key is scratch\a\b.
        const DWORD data = 0xab;
        ASSERT_EQ(RegSetValueExA(root.key, "probe", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&data), sizeof data),
                  ERROR_SUCCESS);
        DWORD read = 0;
        DWORD size = sizeof read;
        EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, (scratch.path() + "\\a\\b").c_str(), "probe",
                               RRF_RT_REG_DWORD, nullptr, &read, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(read, data);

        EXPECT_EQ(registry.Close(), 0);
        EXPECT_EQ(Closes(root), 1u);
        EXPECT_EQ(Closes(old.hive), 1u);
        EXPECT_TRUE(interposer_->OpenKeys().empty());
    }
}

TEST_F(RootChangeTest, NullOrEmptyTextDropsPathAndRootKeyButKeepsTheParent) {
    ScratchKey scratch;
    struct Case {
        const char* text;
        uint32_t flag;
    };
    // Null and empty must behave alike, and with either flag; the flag decides about the old root
    // key and not about the parent key.
    for (const Case& c : {Case{nullptr, 0}, Case{"", 0}, Case{nullptr, 1}, Case{"", 1}}) {
        SCOPED_TRACE(std::string(c.text == nullptr ? "null" : "empty") + " flag " +
                     std::to_string(c.flag));
        RegistryObject registry = Create();
        const Rooted old = RootAt(registry, scratch.RootText());
        LeaveLastError(registry);
        const size_t mark = Mark();

        EXPECT_EQ(registry.SetRootStr(c.text, c.flag), 0);
        EXPECT_EQ(Path(registry), "");
        EXPECT_EQ(Root(registry), nullptr);
        EXPECT_EQ(LastError(registry), 0u);
        EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), 0u) << "the path block is freed";
        EXPECT_TRUE(CallsSince(mark, "RegOpenKeyExA").empty());
        EXPECT_EQ(Closes(old.root), c.flag);
        EXPECT_EQ(Closes(old.hive), 0u);
        if (c.flag == 0) {
            EXPECT_EQ(Open(), Keys({old.hive.key, old.root.key}));
            interposer_->Release(old.root.key);
            EXPECT_EQ(RegCloseKey(old.root.key), ERROR_SUCCESS);
        }
        // Both flags meet here in the same state: the replaced root key is closed, by the object
        // or by the test, and the hive is left.
        EXPECT_EQ(Open(), Keys({old.hive.key}));

        // The owned hive is still the parent: a relative path counts from it.
        ASSERT_EQ(registry.SetRootPoint(scratch.path()), 0);
        EXPECT_EQ(Path(registry), scratch.path()) << "no short name for the owned hive";
        const size_t readyMark = Mark();
        EXPECT_EQ(registry.Ready(), 0);
        const std::vector<CallRecord> opens = CallsSince(readyMark, "RegOpenKeyExA");
        // A single open shows that the kept hive is used again: looking one up would add an open
        // below HKEY_USERS.
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].key, old.hive.key);
        EXPECT_EQ(opens[0].name, scratch.path());
        const Tracked ready = Track(opens[0].opened);
        EXPECT_EQ(Root(registry), ready.key);

        EXPECT_EQ(registry.Close(), 0);
        EXPECT_EQ(Closes(ready), 1u);
        EXPECT_EQ(Closes(old.hive), 1u);
        EXPECT_TRUE(interposer_->OpenKeys().empty());
    }
}

// --- Ownership ----------------------------------------------------------------------------

TEST_F(RootChangeTest, EveryKeyTheObjectOpensIsClosedOnceAcrossASequenceOfChanges) {
    ScratchKey scratch;
    for (const char* name : {"A", "B", "C"}) {
        CreateSubKey(scratch.key(), name);
    }
    // The caller's key for SetRootKey. The object closes it further on, so the interposer is
    // told about it; opened first, its handle value is no key's that the object closes before.
    HKEY callerKey = nullptr;
    ASSERT_EQ(RegOpenKeyExA(scratch.key(), "C", 0, KEY_ALL_ACCESS, &callerKey), ERROR_SUCCESS);
    interposer_->Adopt(callerKey);
    const Tracked c = Track(callerKey);
    RegistryObject registry = Create();

    // Ready: the owned hive from the property and the ready key below it.
    ASSERT_EQ(registry.SetRootPoint(scratch.RootText()), 0);
    ASSERT_EQ(interposer_->OpenKeys().size(), 2u);
    const Tracked hive0 = Track(interposer_->OpenKeys().back());
    ASSERT_EQ(registry.Ready(), 0);
    // Ready opened this key, and the object remembers it as its own apart from the root. That is
    // why replacing it without the flag delays its close to Close instead of handing it to the
    // caller.
    const Tracked ready = Track(Root(registry));
    EXPECT_EQ(Open(), Keys({callerKey, hive0.key, ready.key}));

    // SetRootStr(A, 0): a new hive replaces the owned one; the ready key stays open.
    const Rooted a = RootAt(registry, scratch.RootText() + "\\A", 0);
    EXPECT_EQ(Closes(hive0), 1u);
    EXPECT_EQ(Closes(ready), 0u);
    EXPECT_EQ(Open(), Keys({callerKey, ready.key, a.hive.key, a.root.key}));
    EXPECT_EQ(Path(registry), scratch.path() + "\\A");

    // SetRootStr(B, 1): A and the hive of A are closed.
    const Rooted b = RootAt(registry, scratch.RootText() + "\\B", 1);
    EXPECT_EQ(Closes(a.root), 1u);
    EXPECT_EQ(Closes(a.hive), 1u);
    EXPECT_EQ(Closes(ready), 0u) << "not the root key any more";
    EXPECT_EQ(Open(), Keys({callerKey, ready.key, b.hive.key, b.root.key}));

    // SetRootKey(C, 1): the owned hive goes with the parent key, B as the previous root.
    EXPECT_EQ(registry.SetRootKey(callerKey, 1), 0);
    // The flag closes B; the hive of B would go without it too, since SetRootKey drops the parent
    // key.
    EXPECT_EQ(Closes(b.root), 1u);
    EXPECT_EQ(Closes(b.hive), 1u);
    EXPECT_EQ(Closes(c), 0u);
    EXPECT_EQ(Root(registry), callerKey);
    EXPECT_EQ(Path(registry), "C");
    EXPECT_EQ(Open(), Keys({ready.key, callerKey}));

    // SetRootStr("", 1): the adopted key is closed on request.
    EXPECT_EQ(registry.SetRootStr("", 1), 0);
    // The flag closes even a key the caller opened, so after this callerKey must not be used or
    // closed by the test.
    EXPECT_EQ(Closes(c), 1u);
    EXPECT_EQ(Root(registry), nullptr);
    EXPECT_EQ(Open(), Keys({ready.key}));

    // OnClose: the ready key, which nothing replaced with the flag while it was the root.
    EXPECT_EQ(registry.Close(), 0);
    EXPECT_EQ(Closes(ready), 1u);
    // Each key is counted from its own tracking point, so a later key that got the same handle
    // value does not add to an earlier one's closes.
    for (const Tracked& key : {hive0, a.hive, a.root, b.hive, b.root, c}) {
        EXPECT_EQ(Closes(key), 1u) << key.key;
    }
    EXPECT_TRUE(interposer_->OpenKeys().empty());
}

struct ReadyReplacementCase {
    const char* name;
    // The three ways to take the root away from a ready key: a new path, a key of the caller's, or
    // no root at all.
    enum { ByText, ByCallerKey, ByEmptyText } replacement;
    uint32_t flag;
};

TEST_F(RootChangeTest, ReadyKeyIsClosedExactlyOnceWhateverReplacesIt) {
    ScratchKey scratch;
    CreateSubKey(scratch.key(), "B");
    const ReadyReplacementCase cases[] = {
        {"SetRootStr with the flag", ReadyReplacementCase::ByText, 1},
        {"SetRootStr without the flag", ReadyReplacementCase::ByText, 0},
        {"SetRootKey with the flag", ReadyReplacementCase::ByCallerKey, 1},
        {"SetRootKey without the flag", ReadyReplacementCase::ByCallerKey, 0},
        {"empty SetRootStr with the flag", ReadyReplacementCase::ByEmptyText, 1},
        {"empty SetRootStr without the flag", ReadyReplacementCase::ByEmptyText, 0},
    };
    for (const ReadyReplacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryObject registry = Create();
        ASSERT_EQ(registry.SetRootPoint(scratch.RootText()), 0);
        ASSERT_EQ(registry.Ready(), 0);
        // Tracked before the replacement, so the count covers a close at once as well as one at
        // Close.
        const Tracked ready = Track(Root(registry));
        ASSERT_NE(ready.key, nullptr);

        HKEY callerKey = nullptr;
        switch (c.replacement) {
            case ReadyReplacementCase::ByText:
                RootAt(registry, scratch.RootText() + "\\B", c.flag);
                break;
            case ReadyReplacementCase::ByCallerKey:
                // An adopted key stays the caller's: OnClose leaves it open.
                ASSERT_EQ(RegOpenKeyExA(scratch.key(), "B", 0, KEY_READ, &callerKey),
                          ERROR_SUCCESS);
                EXPECT_EQ(registry.SetRootKey(callerKey, c.flag), 0);
                EXPECT_EQ(Root(registry), callerKey);
                break;
            case ReadyReplacementCase::ByEmptyText:
                EXPECT_EQ(registry.SetRootStr("", c.flag), 0);
                EXPECT_EQ(Root(registry), nullptr);
                break;
        }
        // With the flag the close happens now and Close must not repeat it; without it the key
        // waits. Either way the total below is 1.
        EXPECT_EQ(Closes(ready), c.flag) << "closed at once only on request";
        EXPECT_EQ(Open().contains(ready.key), c.flag == 0);
        // The ready key is still the object's own: CloseKey refuses it.
        if (c.flag == 0) {
            EXPECT_EQ(registry.CloseKey(ready.key), ERR_BAD_PARAMETER);
        }

        EXPECT_EQ(registry.Close(), 0);
        EXPECT_EQ(Closes(ready), 1u) << "closed once in all";
        EXPECT_TRUE(interposer_->OpenKeys().empty());
        if (callerKey != nullptr) {
            // Counted from ready's mark, which lies before the adoption, so a close during
            // SetRootKey would be seen as well as one during Close.
            EXPECT_EQ(Closes({callerKey, ready.from}), 0u) << "the adopted key stays the caller's";
            EXPECT_EQ(RegCloseKey(callerKey), ERROR_SUCCESS);
        }
    }
}

TEST_F(RootChangeTest, PredefinedHivesAreNeverClosed) {
    ScratchKey scratch;
    RegistryObject registry = Create();
    const size_t mark = Mark();

    // The native query does not know the predefined handles; the key is the root all the
    // same.
    EXPECT_EQ(registry.SetRootKey(HKEY_CURRENT_USER, 0), ERR_UNEXPECTED);
    EXPECT_EQ(Root(registry), HKEY_CURRENT_USER);
    // From here on the flag asks for the previous root to be closed, and that root is first
    // HKEY_CURRENT_USER, then HKEY_LOCAL_MACHINE; the request has no effect on either.
    EXPECT_EQ(registry.SetRootKey(HKEY_LOCAL_MACHINE, 1), ERR_UNEXPECTED);
    EXPECT_EQ(Root(registry), HKEY_LOCAL_MACHINE);
    const Rooted rooted = RootAt(registry, scratch.RootText(), 1);
    EXPECT_EQ(Open(), Keys({rooted.hive.key, rooted.root.key}));
    EXPECT_EQ(registry.SetRootKey(HKEY_CLASSES_ROOT, 1), ERR_UNEXPECTED);
    EXPECT_EQ(Closes(rooted.root), 1u);
    EXPECT_EQ(Closes(rooted.hive), 1u);
    EXPECT_TRUE(interposer_->OpenKeys().empty());

    // Still the root when the object closes.
    EXPECT_EQ(registry.Close(), 0);
    for (const CallRecord& close : CallsSince(mark, "RegCloseKey")) {
        EXPECT_NE(close.key, HKEY_CURRENT_USER);
        EXPECT_NE(close.key, HKEY_LOCAL_MACHINE);
        EXPECT_NE(close.key, HKEY_CLASSES_ROOT);
    }
    // The two are the root key and the hive that RootAt brought in. The three predefined hives,
    // one of them still the root at Close, add none.
    EXPECT_EQ(CallsSince(mark, "RegCloseKey").size(), 2u);
    EXPECT_TRUE(interposer_->HandleErrors().empty());
}

// --- SetRootKey ---------------------------------------------------------------------------

TEST_F(RootChangeTest, SetRootKeyRecordsTheKeysOwnNameAndRelativeTextsExtendIt) {
    ScratchKey scratch;
    CreateSubKey(scratch.key(), "Adopted\\Inner");
    HKEY adopted = nullptr;
    ASSERT_EQ(RegOpenKeyExA(scratch.key(), "Adopted", 0, KEY_ALL_ACCESS, &adopted), ERROR_SUCCESS);

    RegistryObject registry = Create();
    const Rooted old = RootAt(registry, scratch.RootText());
    LeaveLastError(registry);
    const size_t mark = Mark();

    EXPECT_EQ(registry.SetRootKey(adopted, 1), 0);
    EXPECT_EQ(Root(registry), adopted);
    EXPECT_EQ(Path(registry), "Adopted") << "the last component alone, without short name";
    EXPECT_EQ(LastError(registry), 0u);
    EXPECT_EQ(Closes(old.hive), 1u) << "the owned parent key goes";
    EXPECT_EQ(Closes(old.root), 1u) << "the previous root, on request";
    EXPECT_TRUE(interposer_->OpenKeys().empty()) << "the adopted key is not the module's";
    EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), 1u);
    const std::vector<CallRecord> queries = CallsSince(mark, "ZwQueryKey");
    // The first query learns how large the name is and the second fetches it, both on the new key,
    // after it has become the root.
    ASSERT_EQ(queries.size(), 2u) << "the size, then the name";
    EXPECT_EQ(queries[0].key, adopted);
    EXPECT_EQ(queries[1].key, adopted);

    // A relative text appends to the name and opens below the adopted key, which stays the
    // caller's: it is replaced without the flag.
    const size_t relativeMark = Mark();
    EXPECT_EQ(registry.SetRootStr("Inner", 0), 0);
    const std::vector<CallRecord> opens = CallsSince(relativeMark, "RegOpenKeyExA");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].key, adopted);
    EXPECT_EQ(opens[0].name, "Inner");
    const Tracked inner = Track(opens[0].opened);
    EXPECT_EQ(Root(registry), inner.key);
    EXPECT_EQ(Path(registry), "Adopted\\Inner");
    EXPECT_EQ(Open(), Keys({inner.key}));

    EXPECT_EQ(registry.Close(), 0);
    EXPECT_EQ(Closes(inner), 1u);
    EXPECT_EQ(Closes({adopted, mark}), 0u);
    EXPECT_EQ(RegCloseKey(adopted), ERROR_SUCCESS) << "still open, the caller closes it";
}

TEST_F(RootChangeTest, SetRootKeyOfTheCurrentRootKeepsItAndItsOwnership) {
    ScratchKey scratch;
    RegistryObject registry = Create();
    const Rooted rooted = RootAt(registry, scratch.RootText());

    // The flag asks to close the previous root, which is the new one as well; closing it would
    // leave the object with a dead root key.
    EXPECT_EQ(registry.SetRootKey(rooted.root.key, 1), 0);
    EXPECT_EQ(Root(registry), rooted.root.key);
    // The name is taken afresh from the key, so the full path below the hive shrinks to its last
    // component.
    EXPECT_EQ(Path(registry), scratch.name());
    EXPECT_EQ(Closes(rooted.root), 0u) << "the same key is not closed";
    EXPECT_EQ(Closes(rooted.hive), 1u);
    EXPECT_EQ(Open(), Keys({rooted.root.key}));

    EXPECT_EQ(registry.Close(), 0);
    EXPECT_EQ(Closes(rooted.root), 1u) << "still the object's key";
}

TEST_F(RootChangeTest, SetRootKeyWithoutAKeyClearsTheRootAndKeepsThePathText) {
    ScratchKey scratch;
    struct Case {
        const char* name;
        HKEY key;
        uint32_t flag;
    };
    for (const Case& c : {Case{"null", nullptr, 1}, Case{"all bits set", NO_KEY, 0},
                          Case{"all bits set, flag", NO_KEY, 1}}) {
        SCOPED_TRACE(c.name);
        RegistryObject registry = Create();
        const Rooted old = RootAt(registry, scratch.RootText());
        const size_t mark = Mark();

        EXPECT_EQ(registry.SetRootKey(c.key, c.flag), ERR_UNEXPECTED);
        // The call fails, yet it still takes effect: the root key and the parent hive are gone,
        // and the path text is kept because no new name was found to replace it.
        EXPECT_EQ(Root(registry), nullptr);
        EXPECT_EQ(Path(registry), scratch.path());
        EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), 1u);
        const std::vector<CallRecord> queries = CallsSince(mark, "ZwQueryKey");
        ASSERT_EQ(queries.size(), 1u);
        EXPECT_EQ(queries[0].key, nullptr) << "no key to query";
        EXPECT_EQ(Closes(old.hive), 1u);
        EXPECT_EQ(Closes(old.root), c.flag);
        if (c.flag == 0) {
            EXPECT_EQ(Open(), Keys({old.root.key}));
            interposer_->Release(old.root.key);
            EXPECT_EQ(RegCloseKey(old.root.key), ERROR_SUCCESS);
        }
        EXPECT_TRUE(interposer_->OpenKeys().empty());
        EXPECT_EQ(registry.Close(), 0);
        // Close adds nothing: with the flag the old root was closed by SetRootKey, without it the
        // key became the caller's.
        EXPECT_EQ(Closes(old.root), c.flag);
    }
}

struct RootKeyFailureCase {
    const char* name;
    uint32_t query;       // the nth name query to fail, or 0
    uint32_t allocation;  // the nth host allocation to fail, or 0
    Status status;
    const char* path;  // as the getter renders it afterwards
    size_t blocks;
};

TEST_F(RootChangeTest, SetRootKeyFailuresKeepTheOldPathOrLeaveNone) {
    ScratchKey scratch;
    HKEY adopted = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, scratch.path().c_str(), 0, KEY_READ, &adopted),
              ERROR_SUCCESS);
    const RootKeyFailureCase cases[] = {
        {"first name query", 1, 0, ERR_UNEXPECTED, "Old", 1},
        {"second name query", 2, 0, ERR_UNEXPECTED, "", 0},
        // GetKeyName's query block, the resize of the path, the second query's block.
        {"first query's block", 0, 1, ERR_NO_MEMORY, "Old", 1},
        {"resizing the path", 0, 2, ERR_NO_MEMORY, "Old", 1},
        {"second query's block", 0, 3, ERR_NO_MEMORY, "", 0},
    };
    for (const RootKeyFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryObject registry = Create();
        ASSERT_EQ(registry.SetRootPoint("hklm\\Old"), 0);
        ASSERT_EQ(Path(registry), "hklm\\Old");
        if (c.query != 0) {
            interposer_->FailCall("ZwQueryKey", c.query, STATUS_ACCESS_DENIED_NT);
        }
        if (c.allocation != 0) {
            probe_.FailAllocationAfter(c.allocation);
        }
        const uint64_t allocations = host_.heap().Allocations();

        EXPECT_EQ(registry.SetRootKey(adopted, 0), c.status);
        probe_.FailAllocationAfter(0);
        interposer_->StopFailing("ZwQueryKey");
        EXPECT_EQ(Root(registry), adopted) << "the key is taken before its name is asked";
        EXPECT_EQ(Path(registry), c.path) << "the parent key is gone: no short name";
        EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), c.blocks);
        if (c.blocks == 0) {
            // No path at all, not a block of some other text: one zero byte is written.
            char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
            uint32_t count = 0xdeadbeef;
            EXPECT_EQ(registry.GetProperty(PROP_ROOT_POINT, buffer, sizeof buffer, &count), 0);
            EXPECT_EQ(count, 1u);
            EXPECT_EQ(std::string(buffer, 3), std::string("\0xx", 3));
        }
        if (c.allocation != 0) {
            EXPECT_EQ(host_.heap().Allocations() - allocations, c.allocation)
                << "nothing is allocated after the failure";
        }
        EXPECT_EQ(registry.Close(), 0);
    }
    EXPECT_EQ(RegCloseKey(adopted), ERROR_SUCCESS);
}

// Runs the module without ZwQueryKey. The procedure is hidden before Start, so the module never
// gets hold of it.
class RootKeyWithoutNativeQueryTest : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before going on.
        if (HasFatalFailure()) {
            return;
        }
        interposer_->HideProcedure("ZwQueryKey");
        ASSERT_EQ(Start(), 0);
        ASSERT_TRUE(entryResult_);
    }
};

TEST_F(RootKeyWithoutNativeQueryTest, SetRootKeyTakesTheKeyButCannotNameIt) {
    ScratchKey scratch;
    auto [created, registry] = RegistryObject::Create(host_);
    ASSERT_EQ(created, 0);
    ASSERT_EQ(registry.SetRootPoint("hklm\\Old"), 0);

    // The missing procedure shows as its own status, but the key is taken all the same, as with a
    // failed query. Flag 0 leaves the previous root alone.
    EXPECT_EQ(registry.SetRootKey(scratch.key(), 0), ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(registry.RootHandle().value, scratch.key());
    EXPECT_EQ(registry.RootPoint().value, "Old") << "the path text stays, the parent key goes";
    EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), 1u);
    // Even without a key the status is ERR_NOT_IMPLEMENTED and not the ERR_UNEXPECTED that a null
    // key gets when the procedure is there.
    EXPECT_EQ(registry.SetRootKey(nullptr, 0), ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(registry.RootHandle().value, nullptr);
    EXPECT_EQ(registry.RootPoint().value, "Old");
    EXPECT_EQ(interposer_->Calls("ZwQueryKey"), 0u);
    EXPECT_EQ(registry.Close(), 0);
    EXPECT_EQ(interposer_->Calls("RegCloseKey"), 0u) << "the scratch key stays the test's";
}

// --- Becoming ready after SetRootStr --------------------------------------------------------

TEST_F(RootChangeTest, ReadyReplacesTheKeySetRootStrOpenedAndClosesIt) {
    ScratchKey scratch;
    RegistryObject registry = Create();
    const Rooted opened = RootAt(registry, scratch.RootText());
    const size_t mark = Mark();

    EXPECT_EQ(registry.Ready(), 0);
    const std::vector<CallRecord> opens = CallsSince(mark, "RegOpenKeyExA");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].key, opened.hive.key) << "the recorded path below the parent key";
    EXPECT_EQ(opens[0].name, scratch.path());
    // SetRootStr opened the same key with KEY_ALL_ACCESS; Ready opens it again with the access of
    // a read-only object.
    EXPECT_EQ(opens[0].detail, static_cast<uint64_t>(KEY_READ));
    const Tracked ready = Track(opens[0].opened);
    EXPECT_EQ(Root(registry), ready.key);
    EXPECT_EQ(Closes(opened.root), 1u) << "the key SetRootStr opened is the object's to close";
    EXPECT_EQ(Open(), Keys({opened.hive.key, ready.key}));
    EXPECT_EQ(registry.CloseKey(ready.key), ERR_BAD_PARAMETER);

    EXPECT_EQ(registry.Close(), 0);
    EXPECT_EQ(Closes(ready), 1u);
    EXPECT_EQ(Closes(opened.hive), 1u);
}

TEST_F(RootChangeTest, ReadyReplacesAnAdoptedKeyWithoutClosingIt) {
    ScratchKey scratch;
    HKEY adopted = nullptr;
    // A null subkey name opens a second handle to the scratch key, so the test has its own handle
    // to hand over.
    ASSERT_EQ(RegOpenKeyExA(scratch.key(), nullptr, 0, KEY_READ, &adopted), ERROR_SUCCESS);
    RegistryObject registry = Create();
    ASSERT_EQ(registry.SetRootKey(adopted, 0), 0);
    ASSERT_EQ(registry.SetRootPoint(scratch.RootText()), 0);
    ASSERT_EQ(interposer_->OpenKeys().size(), 1u) << "the user hive";
    const size_t mark = Mark();

    EXPECT_EQ(registry.Ready(), 0);
    const std::vector<CallRecord> opens = CallsSince(mark, "RegOpenKeyExA");
    ASSERT_EQ(opens.size(), 1u);
    const Tracked ready = Track(opens[0].opened);
    EXPECT_EQ(Root(registry), ready.key);
    // The object did not open the adopted key, so replacing it closes nothing; compare the key
    // from SetRootStr, which Ready closes.
    EXPECT_TRUE(CallsSince(mark, "RegCloseKey").empty());

    EXPECT_EQ(registry.Close(), 0);
    EXPECT_EQ(Closes(ready), 1u);
    EXPECT_EQ(Closes({adopted, mark}), 0u);
    EXPECT_EQ(RegCloseKey(adopted), ERROR_SUCCESS);
}

// The host lets a client make an object ready again after a new root path: the key the first
// Ready opened is closed then, once, and the object holds only the second one.
TEST_F(RootChangeTest, ASecondReadyClosesTheKeyTheFirstOpened) {
    ScratchKey scratch;
    CreateSubKey(scratch.key(), "second");
    RegistryObject registry = Create(false);
    ASSERT_EQ(registry.SetRootPoint(scratch.RootText()), 0);
    size_t mark = Mark();
    ASSERT_EQ(registry.Ready(), 0);
    const std::vector<CallRecord> first = CallsSince(mark, "RegCreateKeyExA");
    ASSERT_EQ(first.size(), 1u);
    const Tracked firstKey = Track(first[0].opened);
    const size_t hiveKeys = Open().size() - 1;

    ASSERT_EQ(registry.SetRootPoint("second"), 0);
    mark = Mark();
    EXPECT_EQ(registry.Ready(), 0);
    const std::vector<CallRecord> second = CallsSince(mark, "RegCreateKeyExA");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].name, scratch.path() + "\\second");
    const Tracked secondKey = Track(second[0].opened);
    EXPECT_EQ(Root(registry), secondKey.key);
    EXPECT_EQ(Closes(firstKey), 1u);
    EXPECT_EQ(Open().size(), hiveKeys + 1) << "the second key and the user hive";
    EXPECT_EQ(registry.CloseKey(secondKey.key), ERR_BAD_PARAMETER) << "the object's own key";

    // A third Ready on the same path replaces the second key the same way.
    mark = Mark();
    EXPECT_EQ(registry.Ready(), 0);
    const Tracked thirdKey = Track(CallsSince(mark, "RegCreateKeyExA").at(0).opened);
    EXPECT_EQ(Closes(secondKey), 1u);

    EXPECT_EQ(registry.Close(), 0);
    EXPECT_EQ(Closes(firstKey), 1u);
    EXPECT_EQ(Closes(thirdKey), 1u);
    EXPECT_TRUE(interposer_->OpenKeys().empty());
}

TEST_F(RootChangeTest, FailedReadyKeepsTheKeySetRootStrOpenedUntilClose) {
    ScratchKey scratch;
    RegistryObject registry = Create();
    const Rooted opened = RootAt(registry, scratch.RootText());
    // A relative path extends the recorded one, giving scratch\missing. The object is read-only,
    // so Ready can open but not create it and fails.
    ASSERT_EQ(registry.SetRootPoint("missing"), 0);
    ASSERT_EQ(Path(registry), scratch.path() + "\\missing");

    EXPECT_EQ(registry.Ready(), ERR_KEY_NOT_FOUND);
    // The old root key is given up after a successful open, so it is still the root when Ready has
    // failed.
    EXPECT_EQ(Root(registry), opened.root.key);
    EXPECT_EQ(Closes(opened.root), 0u);
    EXPECT_EQ(Open(), Keys({opened.hive.key, opened.root.key}));

    EXPECT_EQ(registry.Close(), 0);
    EXPECT_EQ(Closes(opened.root), 1u);
    EXPECT_EQ(Closes(opened.hive), 1u);
    EXPECT_TRUE(interposer_->OpenKeys().empty());
}

}  // namespace
}  // namespace win32_reg::test
