// One thread of the stress run: its own Registry objects, a random mix of every method over
// its own areas (checked exactly against its model), the inbox of the next thread and the
// shared tree (checked for what a race allows), and a report of everything unexpected.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/status.h"
#include "stress/stress_names.h"
#include "stress/stress_random.h"
#include "stress/stress_run.h"
#include "support/value_bytes.h"
#include "tessel/client/reg_key.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test::stress {

// The status an index at or past the end gives: the walk's "no more items" up to index 10,
// the count's refusal beyond.
inline tessel::Status PastTheEnd(uint32_t index) {
    return index <= 10 ? ERR_KEY_NOT_FOUND : ERR_INDEX_OUT_OF_RANGE;
}

class Worker {
  public:
    Worker(Run& run, int thread, Report& report);
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // The thread's whole life: objects, the first calls, the operations, the closes.
    void Work();

  private:
    using RegistryObject = tessel::RegistryObject;
    using Status = tessel::Status;

    // A key of the thread's own work area to act on: the object's root key (null) or a key
    // that the thread holds open, with the object to call.
    struct Subject {
        const RegistryObject* object;
        HKEY key;
        std::string path;
    };
    // A key that OpenKey or OpenKeyByIndex handed out and the thread still holds.
    struct Held {
        HKEY key;
        std::string path;
        bool writable;  // opened with full access
    };
    // Whose the root key of the copies object is, which decides who closes it.
    enum class RootOwner { Ready, Object, Caller };

    // Phases (stress_worker.cpp).
    void MakeObjects();
    void FirstCalls();
    void ReadyObjects();
    void Operate();
    void CloseEverything();
    RegistryObject MakeObject(bool writable);
    RegistryObject ReadyAt(const std::string& area, bool writable);

    // Bookkeeping and checks (stress_worker.cpp).
    void Fail(const std::string& what);
    bool Expect(bool ok, const std::string& what);
    bool ExpectStatus(Status actual, Status expected, std::string_view what);
    // The status is one of `allowed`; ERR_UNEXPECTED only with the Windows code 1018 (a key
    // deleted under the handle), which another thread's deletion gives.
    bool ExpectRace(Status actual, std::initializer_list<Status> allowed,
                    const RegistryObject& object, std::string_view what);
    // Starts an operation (counted under its kind) and adds what it acts on to its description.
    void Begin(std::string kind);
    void Note(const std::string& detail);
    // The steps before and after the operations, which are not counted as operations.
    void Phase(const char* name);
    std::string RootText(const std::string& area) const;
    // The key's values and sub-keys as the registry holds them against the model.
    void CheckKey(const std::string& path);
    void CheckTree(const std::string& path);
    // The registry's own listing of a key of the thread's areas (UTF-8 names), read with the
    // wide functions; the order is the registry's, the one the module's indexes follow.
    std::vector<std::string> ListedKeys(const std::string& path);
    std::vector<std::string> ListedValues(const std::string& path);

    // Choices (stress_worker.cpp).
    Subject PickSubject(bool writing);
    // A key below `base` (not `base` itself), existing or, unless `existing`, new.
    std::string PickTarget(const std::string& base, bool existing);
    const Name& PickValueName(const std::string& path);
    // Keeps a key the module handed out; the oldest one is closed when too many are held.
    void Hold(HKEY key, const std::string& path, bool writable);
    void CloseHeldAtOrBelow(const std::string& path);

    // Own work area, exact (stress_own.cpp).
    void OpenKeyByName();
    void OpenKeyByIndex();
    void CloseKey();
    void ReadValue();
    void ReadValueByIndex();
    void KeyNameByIndex() { NameByIndex(true); }
    void ValueNameByIndex() { NameByIndex(false); }
    void NameByIndex(bool keys);
    void KeyName();
    void Counts();
    void WriteValue();
    void WriteValueByIndex();
    void DeleteValue();
    void DeleteValueByIndex();
    void DeleteKey();
    void DeleteKeyByIndex();
    void ReadOnlyRefusal();
    void CleanWork();

    // Values written and read in every form (stress_values.cpp).
    // Writes one value of a random type family; nullopt when the write failed (reported).
    std::optional<StoredValue> WriteRandom(const RegistryObject& object, HKEY key,
                                           const Name& name);
    // Reads a value in a random form and checks it against `expected` (nullopt: no value).
    void ReadChecked(const RegistryObject& object, HKEY key, const std::string& ansiName,
                     const std::optional<StoredValue>& expected, bool byIndex, uint32_t index,
                     std::string_view what);

    // Copies and roots (stress_copies.cpp).
    void CopyIntoCopies();
    void CopyIntoNextInbox();
    void ReadInbox();
    void ChangeCopiesRoot();
    void CleanCopies();
    // A work key to copy from, opened for the copy (null: the root); the thread closes it.
    HKEY OpenSource(const std::string& path);
    std::string EnsureCopyKey();

    // The shared tree, weakly (stress_shared.cpp).
    void SharedWrite();
    void SharedRead();
    void SharedEnumerate();
    void SharedDelete();
    void SharedClean();
    std::string PickSharedPath();
    // Opens the shared key at `path` through the shared object (null for the root; nullopt
    // when it could not be opened, as a race allows).
    std::optional<HKEY> OpenShared(const std::string& path, bool create);
    void CloseShared(HKEY key);
    void CheckStamped(uint32_t type, const uint8_t* data, uint32_t size, std::string_view what);

    Run& run_;
    const int thread_;
    Report& report_;
    Random random_;
    uint32_t operation_ = 0;
    std::deque<std::string> recent_;
    std::string current_;
    uint32_t sequence_ = 0;  // of the shared tree's stamps

    const std::string workPath_;
    const std::string copiesPath_;
    const std::string outboxPath_;
    tessel::RegKey copiesTop_;  // the thread's own handle of its copies area
    RegistryObject work_;
    RegistryObject readOnly_;
    RegistryObject copies_;
    RegistryObject shared_;
    Lent& inbox_;
    Lent& nextInbox_;
    std::vector<Held> held_;

    // The copies object's root.
    std::string copiesRootPath_;
    std::string copiesRootText_;  // as its root path property renders it
    RootOwner copiesRootOwner_ = RootOwner::Ready;

    // Serialized forms written (type 57) and the payloads they restore.
    std::map<Bytes, Bytes> serialized_;
};

}  // namespace win32_reg::test::stress
