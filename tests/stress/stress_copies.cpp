// Copies and root changes. A thread copies keys of its work area into its copies object, whose
// root it moves among the keys of its copies area in every way the module has, and into the
// next thread's inbox object, which it borrows under that object's mutex. Every copy lands in
// an area only the copying thread writes, so its model stays exact.
#include <mutex>

#include "frame/status.h"
#include "registry/interface.h"
#include "stress/stress_worker.h"
#include "support/module_fixture.h"

namespace win32_reg::test::stress {

namespace {

using tessel::Status;

// Both limits are looked at before a copy is made, so one copy may carry an area past its limit;
// the next call then makes room instead of copying.
constexpr size_t MAX_COPIES_KEYS = 80;
constexpr size_t MAX_INBOX_KEYS = 30;
// The copies are named c0 to c3. ReadInbox expects names of two characters, so this has to stay at
// 10 or below.
constexpr uint32_t INBOX_COPIES = 4;
constexpr uint32_t READ_BUFFER = 1024;

}  // namespace

// Null stands for the root of the work object, which is the work area itself. Callers close the
// result only when it is not null, so the object's own root is left open.
HKEY Worker::OpenSource(const std::string& path) {
    if (path == workPath_) {
        return nullptr;
    }
    HKEY key = nullptr;
    ExpectStatus(work_.OpenKey(&key, nullptr, AnsiFromUtf8(RelativeTo(path, workPath_)).c_str(), 0),
                 0, "OpenKey of the copy's source");
    return key;
}

// Picks a key directly below the copies area and creates it if the model does not have it. It
// opens from copiesTop_ and not from the object's root, which ChangeCopiesRoot moves about.
std::string Worker::EnsureCopyKey() {
    const Name& name = random_.Pick(std::span(CopyNameSet()));
    const std::string path = JoinPath(copiesPath_, name.utf8);
    if (!report_.model.HasKey(path)) {
        HKEY key = nullptr;
        if (ExpectStatus(copies_.OpenKey(&key, copiesTop_.get(), name.ansi.c_str(), 1),
                         WARN_KEY_CREATED, "OpenKey creating " + path)) {
            // The model learns of the key only once the registry has reported it as created;
            // otherwise later checks would expect a key that is not there.
            report_.model.AddKey(path);
            ++report_.keysCreated;
            ExpectStatus(copies_.CloseKey(key), 0, "CloseKey");
        }
    }
    return path;
}

void Worker::CopyIntoCopies() {
    if (report_.model.KeysBelow(copiesPath_).size() > MAX_COPIES_KEYS) {
        // Room again: a key of the copies area that does not hold the object's root goes.
        for (const Name& name : CopyNameSet()) {
            const std::string path = JoinPath(copiesPath_, name.utf8);
            // Deleting the root's key, or one above it, would leave the object with a root that is
            // gone. With the root at A\B below the area, both A and A\B must stay, so A is passed
            // over.
            if (report_.model.HasKey(path) && !IsAtOrBelow(copiesRootPath_, path)) {
                Note("delete " + path);
                if (ExpectStatus(copies_.DeleteKey(copiesTop_.get(), name.ansi.c_str()), 0,
                                 "DeleteKey")) {
                    report_.model.RemoveTree(path);
                }
                return;
            }
        }
        // No key could go without taking the root along, so what lies below the root is emptied
        // instead.
        CleanCopies();
        return;
    }
    const std::vector<std::string> keys = report_.model.KeysBelow(workPath_);
    // The first entry is the work area itself. With more keys than that, 85 of 100 copies take a
    // key below it and the others the whole area. The reference points into the local list, so
    // changes to the model do not disturb it.
    const std::string& source =
        keys.size() > 1 && random_.Percent(85)
            ? keys[1 + random_.Below(static_cast<uint32_t>(keys.size() - 1))]
            : keys[0];
    // CopyKeyByName takes a name and no key, so the source has to lie directly below the work
    // root. The random draw comes last and happens only for such a source; moving it would change
    // the sequence a seed gives.
    const bool byName = source != workPath_ && ParentOf(source) == workPath_ && random_.Percent(40);
    std::string destination = copiesRootPath_;
    if (byName) {
        Note("CopyKeyByName " + source + " -> " + destination);
        if (!ExpectStatus(work_.CopyKeyByName(AnsiFromUtf8(LastOf(source)).c_str(), copies_.get()),
                          0, "CopyKeyByName")) {
            return;
        }
    } else {
        // Left null, this makes the root of the copies object the destination.
        HKEY destinationKey = nullptr;
        if (random_.Percent(50)) {
            const Name& name = random_.Pick(std::span(KeyNameSet()));
            destination = JoinPath(copiesRootPath_, name.utf8);
            // Asked before the key is opened, because the status to expect depends on it: 0 for a
            // key that is there, WARN_KEY_CREATED for a new one.
            const bool exists = report_.model.HasKey(destination);
            if (!ExpectStatus(copies_.OpenKey(&destinationKey, nullptr, name.ansi.c_str(), 1),
                              exists ? 0 : WARN_KEY_CREATED, "OpenKey of the copy's destination")) {
                return;
            }
            report_.model.AddKey(destination);
        }
        Note("CopyKey " + source + " -> " + destination);
        const HKEY sourceKey = OpenSource(source);
        // The status is kept and judged only after both keys are closed, so a failed copy leaves
        // no handle open.
        const Status status = work_.CopyKey(sourceKey, copies_.get(), destinationKey);
        if (sourceKey != nullptr) {
            ExpectStatus(work_.CloseKey(sourceKey), 0, "CloseKey of the copy's source");
        }
        if (destinationKey != nullptr) {
            ExpectStatus(copies_.CloseKey(destinationKey), 0, "CloseKey of the copy's destination");
        }
        if (!ExpectStatus(status, 0, "CopyKey")) {
            return;
        }
    }
    report_.model.Copy(source, destination);
    ++report_.copies;
    CheckTree(destination);
}

void Worker::CopyIntoNextInbox() {
    // Held until the method returns, so the inbox's own thread cannot read a copy that is half
    // written, nor see the tree change during the check.
    const std::lock_guard lock(nextInbox_.mutex);
    const RegistryObject& inbox = nextInbox_.object;
    const std::string name = "c" + std::to_string(random_.Below(INBOX_COPIES));
    // The same key under two names: for thread 3, "from3\c1" is its path from the inbox's root,
    // and the destination is its path in the model.
    const std::string relative = "from" + std::to_string(thread_) + "\\" + name;
    const std::string destination = JoinPath(outboxPath_, name);
    if (report_.model.KeysBelow(destination).size() > MAX_INBOX_KEYS) {
        Note("delete " + destination);
        if (ExpectStatus(inbox.DeleteKey(nullptr, relative.c_str()), 0, "DeleteKey in the inbox")) {
            report_.model.RemoveTree(destination);
        }
        CheckKey(outboxPath_);
        return;
    }
    const std::vector<std::string> keys = report_.model.KeysBelow(workPath_);
    const std::string& source = keys[random_.Below(static_cast<uint32_t>(keys.size()))];
    Note("CopyKey " + source + " -> " + destination);
    HKEY destinationKey = nullptr;
    // The expected status is taken from the model as it is before AddKey below; adding the key
    // first would make a new key look like an old one.
    if (!ExpectStatus(inbox.OpenKey(&destinationKey, nullptr, relative.c_str(), 1),
                      report_.model.HasKey(destination) ? 0 : WARN_KEY_CREATED,
                      "OpenKey in the inbox")) {
        return;
    }
    report_.model.AddKey(destination);
    const HKEY sourceKey = OpenSource(source);
    const Status status = work_.CopyKey(sourceKey, inbox.get(), destinationKey);
    ExpectStatus(inbox.CloseKey(destinationKey), 0, "CloseKey in the inbox");
    if (sourceKey != nullptr) {
        ExpectStatus(work_.CloseKey(sourceKey), 0, "CloseKey of the copy's source");
    }
    if (ExpectStatus(status, 0, "CopyKey into the inbox")) {
        report_.model.Copy(source, destination);
        ++report_.copies;
    }
    CheckTree(destination);
}

// The inbox holds what the thread before this one copied; this thread only looks.
void Worker::ReadInbox() {
    const std::lock_guard lock(inbox_.mutex);
    const RegistryObject& inbox = inbox_.object;
    // The thread before this one, in a ring: with 8 threads, thread 3 gives 2 and thread 0 gives
    // (0 + 7) % 8 = 7. Adding THREADS - 1 rather than subtracting 1 keeps the remainder from being
    // negative.
    const std::string from = "from" + std::to_string((thread_ + THREADS - 1) % THREADS);
    uint32_t count = UNTOUCHED;
    if (!ExpectStatus(inbox.GetKeyCount(&count, nullptr), 0, "GetKeyCount of the inbox") ||
        !Expect(count == 1, "the inbox holds " + std::to_string(count) + " keys")) {
        return;
    }
    HKEY fromKey = nullptr;
    if (!ExpectStatus(inbox.OpenKeyByIndex(&fromKey, nullptr, 0, 0), 0, "OpenKeyByIndex")) {
        return;
    }
    char name[300];
    uint32_t size = 0;
    // The name is compared only when it was read; after a failure the buffer may hold nothing
    // usable.
    ExpectStatus(inbox.GetKeyName(&size, fromKey, name, sizeof name), 0, "GetKeyName") &&
        Expect(name == from, std::string("the inbox's key is ") + name);
    uint32_t copies = UNTOUCHED;
    ExpectStatus(inbox.GetKeyCount(&copies, fromKey), 0, "GetKeyCount of the copies");
    // One more than the names there can be: a fifth copy is still looked at and fails the name
    // check, while a wrong or unwritten count cannot make the loop run long.
    for (uint32_t i = 0; i < copies && i < INBOX_COPIES + 1; ++i) {
        HKEY copy = nullptr;
        if (!ExpectStatus(inbox.OpenKeyByIndex(&copy, fromKey, i, 0), 0, "OpenKeyByIndex")) {
            continue;
        }
        ExpectStatus(inbox.GetKeyName(&size, copy, name, sizeof name), 0, "GetKeyName") &&
            Expect(size == 2 && name[0] == 'c' && name[1] >= '0' &&
                       name[1] < static_cast<char>('0' + INBOX_COPIES),
                   std::string("a copy named ") + name);
        uint32_t values = UNTOUCHED;
        ExpectStatus(inbox.GetValueCount(&values, copy), 0, "GetValueCount");
        // Three values of each copy are enough here and keep the time under the lock short.
        for (uint32_t j = 0; j < values && j < 3; ++j) {
            uint8_t data[READ_BUFFER];
            uint32_t type = value_type::Default;
            ExpectStatus(inbox.GetValueByIndex(&size, copy, j, &type, data, READ_BUFFER), 0,
                         "GetValueByIndex in the inbox") &&
                Expect(type == value_type::U32 || type == value_type::AnsiText ||
                           type == value_type::Bytes,
                       "a copied value of type " + std::to_string(type));
        }
        ExpectStatus(inbox.CloseKey(copy), 0, "CloseKey");
    }
    ExpectStatus(inbox.CloseKey(fromKey), 0, "CloseKey");
}

// Moves the root of the copies object in one of four ways, then checks the handle, the root path
// and the key name the object reports. Until the change has succeeded, the members that describe
// the root keep their old values.
void Worker::ChangeCopiesRoot() {
    const std::string target = EnsureCopyKey();
    const std::vector<std::string> children = report_.model.Children(copiesRootPath_);
    uint32_t kind = random_.Below(4);
    // The fourth way goes to a child of the present root; without one, the first way is taken.
    if (kind == 3 && children.empty()) {
        kind = 0;
    }
    const bool closePrevious = random_.Percent(50);
    // Read before the change, since afterwards RootHandle gives the new root and the replaced one
    // could no longer be closed.
    const HKEY previous = copies_.RootHandle().value;
    const RootOwner owner = copiesRootOwner_;
    std::string path = target;
    // The root path the object should report afterwards. It differs by the way taken: the full
    // path here, the bare name for an adopted key, and the old text with the child added for a
    // relative change.
    std::string text = run_.topPath + "\\" + AnsiFromUtf8(target);
    RootOwner newOwner = RootOwner::Object;
    HKEY adopted = nullptr;
    Status status = 0;
    switch (kind) {
        case 0:
            Note("SetRootStr " + target + (closePrevious ? " closing" : ""));
            status =
                copies_.SetRootStr(RootText(AnsiFromUtf8(target)).c_str(), closePrevious ? 1 : 0);
            ++report_.setRootStrCalls;
            break;
        case 1: {
            Note("SetRootKey " + target + (closePrevious ? " closing" : ""));
            if (!ExpectStatus(copies_.OpenKey(&adopted, copiesTop_.get(),
                                              AnsiFromUtf8(LastOf(target)).c_str(), 0),
                              0, "OpenKey of the key to adopt")) {
                return;
            }
            status = copies_.SetRootKey(adopted, closePrevious ? 1 : 0);
            text = AnsiFromUtf8(LastOf(target));
            newOwner = RootOwner::Caller;
            break;
        }
        case 2: {
            // A new object, its root given by the root path property.
            Note("root path property " + target);
            // An adopted root stays the caller's even when the object closes. It is closed only
            // after Close, as the object uses it until then, and through the work object, as this
            // one is no longer open.
            const HKEY kept = owner == RootOwner::Caller ? previous : nullptr;
            ExpectStatus(copies_.Close(), 0, "Close copies");
            if (kept != nullptr) {
                ExpectStatus(work_.CloseKey(kept), 0, "CloseKey of the adopted root");
            }
            copies_ = MakeObject(true);
            ExpectStatus(copies_.SetRootPoint(RootText(AnsiFromUtf8(target))), 0, "SetRootPoint");
            ++report_.setRootPointCalls;
            // Ready opens the root from the path set just before, so the path has to come first;
            // its status is judged after the switch like that of the other ways.
            status = copies_.Ready();
            newOwner = RootOwner::Ready;
            break;
        }
        default: {
            const std::string& child =
                children[random_.Below(static_cast<uint32_t>(children.size()))];
            path = JoinPath(copiesRootPath_, child);
            Note("SetRootStr relative " + path + (closePrevious ? " closing" : ""));
            status = copies_.SetRootStr(AnsiFromUtf8(child).c_str(), closePrevious ? 1 : 0);
            ++report_.setRootStrCalls;
            text = copiesRootText_ + "\\" + AnsiFromUtf8(child);
            break;
        }
    }
    if (!ExpectStatus(status, 0, "the root change")) {
        return;
    }
    ++report_.rootChanges;
    // Who closes the root that was replaced: the object with the flag, or when it is the key
    // it opened on becoming ready; else the key is the caller's.
    if (kind != 2 && !closePrevious && owner != RootOwner::Ready && previous != nullptr) {
        // For example, a root set by SetRootStr and then replaced without the flag is closed here;
        // skipping this would leave one handle open for each such change.
        ExpectStatus(work_.CloseKey(previous), 0, "CloseKey of the replaced root");
    }
    // These three describe one root and change together: the next call takes from them who closes
    // it, where it is and how its path reads.
    copiesRootOwner_ = newOwner;
    copiesRootPath_ = path;
    copiesRootText_ = text;
    const HKEY root = copies_.RootHandle().value;
    // An adopted key must be the very handle that was given, not another one opened on the same
    // key.
    Expect(root != nullptr && (adopted == nullptr || root == adopted), "the new root key");
    auto [pointStatus, point] = copies_.RootPoint();
    Expect(pointStatus == 0 && point == text, "the root path " + point + ", expected " + text);
    char name[300];
    uint32_t size = 0;
    ExpectStatus(copies_.GetKeyName(&size, nullptr, name, sizeof name), 0,
                 "GetKeyName of the root") &&
        Expect(Utf8FromAnsi(name) == LastOf(path),
               std::string("the root key is ") + Utf8FromAnsi(name));
}

void Worker::CleanCopies() {
    Note(copiesRootPath_);
    // Clean empties the root but keeps the key, so the object's root stays usable. The model
    // follows only on success, and the check then compares against it.
    if (ExpectStatus(copies_.Clean(), 0, "Clean of the copies root")) {
        report_.model.Clean(copiesRootPath_);
    }
    CheckTree(copiesRootPath_);
}

}  // namespace win32_reg::test::stress
