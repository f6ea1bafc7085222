// The execution of one scenario: the objects and key slots of the calls, each call made on
// the module and checked against the model, and the checks at the end. Its methods live in
// the runner's files by what they run.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/model_tree.h"
#include "model/oracle.h"
#include "model/runner.h"
#include "model/scenario.h"
#include "support/interposer.h"
#include "support/read_values.h"
#include "support/registry_tree.h"
#include "tessel/client/registry_object.h"
#include "tessel/host.h"
#include "tessel/testing/host_probe.h"

namespace win32_reg::test::model {

using tessel::RegistryObject;

// A key handle the calls hold in a slot, and what it names.
struct Slot {
    HKEY key = nullptr;
    KeyPath path;
    bool alive = true;     // no deletion has removed its key since it was opened
    bool writable = true;  // opened with full access
};

struct ObjectState {
    RegistryObject registry;
    bool readOnly = true;
    bool emptyNameAnyType = false;
    KeyPath root;
    bool rootAlive = true;
    bool rootWritable = false;
    Slot slots[SLOTS];
    // The slot whose key SetRootKey made the root key: the caller's still, but not to close
    // while the object uses it.
    int pinned = -1;
    uint32_t views = 0;
    bool cleanFlag = false;
    std::optional<std::string> rootPoint;  // PROP_ROOT_POINT; nullopt where not fixed
    // The path below the top that Ready opens, where the root path is one below the current
    // user's hive (from the first Ready or SetRootStr); nullopt after SetRootKey.
    std::optional<KeyPath> readyPath;
    std::optional<std::string> readyText;  // that path as the root path text holds it
};

// The key argument of a call as the model sees it.
struct KeyArg {
    bool skip = false;  // the call is left out
    HKEY handle = nullptr;
    KeyPath path;
    bool alive = true;
    bool writable = true;
};

// Below HKEY_LOCAL_MACHINE\Software, in both views: where DeleteInView makes its keys.
extern const wchar_t MACHINE_AREA[];

bool KeyExistsW(HKEY parent, const wchar_t* path);

// The ANSI registry functions widen a key path into a buffer of 260 characters and its zero;
// a longer one fails with ERROR_MORE_DATA.
constexpr size_t ANSI_PATH_LIMIT = 260;

std::string Shown(Status status);
std::string ShownPath(const KeyPath& path);
std::vector<std::wstring> Split(const std::wstring& path);
KeyPath Joined(KeyPath path, const std::vector<std::wstring>& more);

class Execution {
  public:
    Execution(tessel::Host& host, tessel::testing::HostProbe& probe, Interposer& interposer,
              HKEY top, const std::string& topPath)
        : host_(host), probe_(probe), interposer_(interposer), top_(top), topPath_(topPath) {}

    Outcome Run(const Scenario& scenario, const std::vector<bool>& keep);

  private:
    void Fail(const std::string& message);
    void ExpectStatus(Status actual, Status expected, const std::string& what = {});

    template <class T>
    void ExpectEqual(const T& actual, const T& expected, const std::string& what) {
        if (!(actual == expected)) {
            std::ostringstream out;
            out << what << " " << actual << ", expected " << expected;
            Fail(out.str());
        }
    }

    // ---- the trees and objects a scenario starts from

    void Build(const Scenario& scenario);
    void Ready(const Scenario& scenario);

    // PROP_ROOT_POINT of a path below the current user's hive: the object owns the user's
    // hive key, which has no short name, unless the token names no user and the predefined
    // hive stands in.
    std::string ShownRootPoint(const std::string& belowHive) const;

    // ---- what the calls hold

    KeyArg Arg(int objectIndex, int slot);
    ModelKey* Key(const KeyArg& arg);

    // The names in the registry's own order, read with the wide API.
    std::vector<std::wstring> RealNames(const KeyPath& path, bool values);

    // A deletion removed the key at `path` with its tree: handles on them now name nothing.
    void Deleted(const KeyPath& path);
    void Emptied(const KeyPath& path);
    void CloseSlot(ObjectState& object, int slot);
    uint32_t WinError(const ObjectState& object) { return LastWinError(object.registry); }

    void ExpectWinError(const ObjectState& object, uint32_t expected);

    // ---- the calls

    void Execute(const Call& call);
    void OpenKey(const Call& call, ObjectState& object);
    void OpenKeyByIndex(const Call& call, ObjectState& object);

    // A caller buffer of `capacity` bytes and 16 more, all FILL.
    static Bytes Filled(uint32_t capacity) { return Bytes(size_t{capacity} + 16, FILL); }

    void ExpectFilledFrom(const Bytes& buffer, size_t from, const std::string& what);
    void GetKeyName(const Call& call, ObjectState& object);
    void NameByIndex(const Call& call, ObjectState& object, bool values);
    void Count(const Call& call, ObjectState& object, bool values);

    // One read of the value `name` (null: a null name) as the call asks, checked against
    // the expectation.
    void Read(const Call& call, ObjectState& object, const KeyArg& arg, const StoredValue* value,
              ReadExpectation expected,
              const std::function<Status(uint32_t*, uint32_t*, void*, uint32_t)>& read);
    static NameForm FormOf(const Call& call);
    void GetValue(const Call& call, ObjectState& object);
    void GetValueByIndex(const Call& call, ObjectState& object);

    // The key in the model that a writing or deleting call acted on; null where the outcome
    // is settled already: refused on a read-only object (checked here), or on a key a deletion
    // removed.
    ModelKey* WrittenKey(const ObjectState& object, const KeyArg& arg, Status status);

    // The caller's data with zeros after it, where the registry may look for a text's end.
    static Bytes Guarded(const Bytes& data);

    // A write through a key opened for reading by a writable object is left out: the
    // registry's refusal is not the module's to model.
    bool LeftOut(const ObjectState& object, const KeyArg& arg);

    // One SetValue or SetValueByIndex call with the call's data in the form its id takes: a
    // TextRecord (56), a host sample object (57), a buffer object (58) or the bytes. `write`
    // makes the call with the data pointer; the expectation comes from the bytes the module
    // is to store.
    Status Write(const Call& call, const std::function<Status(const void*)>& write,
                 WriteExpectation& expected);
    void SetValue(const Call& call, ObjectState& object);
    void SetValueByIndex(const Call& call, ObjectState& object);

    // A deletion by name, checked as far as the entry it names: refused on a read-only object,
    // or a missing entry. The entry's key in the model and its name when it is there.
    std::optional<std::pair<ModelKey*, std::wstring>> DeleteByName(const Call& call,
                                                                   ObjectState& object,
                                                                   const KeyArg& arg, Status status,
                                                                   bool values);
    void DeleteKey(const Call& call, ObjectState& object);
    void DeleteValue(const Call& call, ObjectState& object);

    // The entry a deletion by index acted on, where the model says it acts on one.
    struct IndexedEntry {
        ModelKey* key;
        KeyPath path;
        std::wstring name;
        Status status;
    };

    // A deletion by index, checked as far as the entry at the index: refused on a read-only
    // object, past the end, or for a name without an exact ANSI form.
    std::optional<IndexedEntry> DeleteAtIndex(const Call& call, ObjectState& object, bool values);
    void DeleteKeyByIndex(const Call& call, ObjectState& object);
    void DeleteValueByIndex(const Call& call, ObjectState& object);
    void Clean(ObjectState& object);

    // The copy as the model walks it: values in the registry's order, then sub-keys depth
    // first; the first failure ends it, and what was written stays.
    Status Walk(const ObjectState& source, const ObjectState& destination, const KeyPath& from,
                const KeyPath& to);
    void Copy(const Call& call, ObjectState& source, ObjectState& destination);
    void SetRootStr(const Call& call, ObjectState& object);

    // The root key that SetRootKey adopted was closed as the previous one.
    void Unpin(ObjectState& object);
    void SetRootKey(const Call& call, ObjectState& object);
    void ReadProperties(ObjectState& object);
    void Reserved(ObjectState& object);

    // ---- what a name could reach besides what it names

    // HKEY_LOCAL_MACHINE\Software\<machine area>\<name> in one view; null when it is not there.
    HKEY OpenMachineKey(const std::wstring& path, REGSAM view, bool create);
    void RemoveMachineArea();
    Tree MachineTree(const std::wstring& path, REGSAM view);

    // The key is made in both views, the 64-bit one with a value and a sub-key, the 32-bit one
    // with a sub-key of another name: the deletion removes the key of the view its bits name
    // (KEY_WOW64_32KEY wins over KEY_WOW64_64KEY; neither is the process's own 64-bit view)
    // and leaves the other whole.
    void DeleteInView(const Call& call, ObjectState& object);

    // Refused before any registry call on a writable object: the classes hive forgives one
    // leading backslash when it opens a name (a lone one opens the hive itself) but not when
    // it deletes one.
    void DeleteBackslash(const Call& call, ObjectState& object);

    // A remainder of backslashes alone names the hive itself: refused, and nothing of the
    // object's root changes.
    void SetRootBackslashes(const Call& call, ObjectState& object);

    // SetRootKey binds a hive even as it fails to name it; nothing then empties the hive.
    void HiveRoot(const Call& call);

    // Ready opens (read-only) or creates (writable) the recorded path again and closes the key
    // the last Ready opened; with PROP_CLEAN it empties the new root.
    void ReadyAgain(ObjectState& object);

    // ---- the end

    void Finish();
    void CheckTree();
    void CheckAccounts(size_t blocksBefore);

    tessel::Host& host_;
    tessel::testing::HostProbe& probe_;
    Interposer& interposer_;
    HKEY top_;
    std::string topPath_;
    ModelTree model_;
    ObjectState objects_[2];
    bool emptyTokenName_ = false;
    std::string failure_;
    size_t checks_ = 0;
};

}  // namespace win32_reg::test::model
