// Key: its life, navigation, names and counts.
#include "tessel/reg/key.h"

#include <utility>
#include <vector>

#include "call_support.h"
#include "key_path_parts.h"
#include "frame/status.h"
#include "tessel/client/registry_object.h"

namespace tessel::reg {

using win32_reg::ERR_BAD_PARAMETER;
using win32_reg::ERR_BUFFER_TOO_SMALL;
using win32_reg::Failed;

Key::~Key() {
    Close();
}

// The source is left with both pointers null, so its destructor closes nothing and its other calls
// are refused.
Key::Key(Key&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)), key_(std::exchange(other.key_, nullptr)) {}

Key& Key::operator=(Key&& other) noexcept {
    // Without this test a self-move would close the very key it should keep. Close comes before
    // the pointers are replaced, since the old handle would otherwise be lost unclosed.
    if (this != &other) {
        Close();
        object_ = std::exchange(other.object_, nullptr);
        key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
}

namespace {

// The predefined hive keys, which Registry::OpenHive gives its root: no one closes them.
bool IsPredefinedHive(HKEY key) {
    for (HKEY hive : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                      HKEY_PERFORMANCE_DATA, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA}) {
        if (key == hive) {
            return true;
        }
    }
    return false;
}

}  // namespace

void Key::Close() {
    // The handle is closed through the object it is used with. That object is not owned or freed
    // here, so it must outlive the Key.
    if (object_ != nullptr && key_ != nullptr && !IsPredefinedHive(key_)) {
        object_->CloseKey(key_);
    }
    // Nulling the handle makes a second Close, such as the destructor's after an explicit one, do
    // nothing. object_ stays set.
    key_ = nullptr;
}

Result<Key> Key::OpenPath(std::string_view path, bool create) const {
    std::optional<std::string> name = CText(path);
    if (object_ == nullptr || !name) {
        return Refused(ERR_BAD_PARAMETER);
    }
    const std::wstring wide = WideOfAnsi(*name);
    if (wide.size() > LONGEST_ROOT_KEY_PATH) {
        // A part at a time, each from the last; a name too long for any cut is refused.
        std::optional<std::vector<std::wstring>> parts = CutKeyPath(wide);
        if (!parts) {
            return Refused(ERR_BAD_PARAMETER);
        }
        Key from;
        for (const std::wstring& part : *parts) {
            std::optional<std::string> ansi = AnsiOfWide(part);
            if (!ansi) {
                return Refused(ERR_BAD_PARAMETER);
            }
            Result<Key> next = (from ? from : *this).OpenPath(*ansi, create);
            if (!next) {
                return next.error();
            }
            from = std::move(*next);
        }
        return from;
    }
    HKEY opened = nullptr;
    Status status = object_->OpenKey(&opened, key_, name->c_str(), create ? 1 : 0);
    if (Failed(status)) {
        return ErrorOf(*object_, status);
    }
    return Key(*object_, opened);
}

Result<Key> Key::Open(std::string_view path) const {
    return OpenPath(path, false);
}

Result<Key> Key::Create(std::string_view path) const {
    return OpenPath(path, true);
}

// The index is not compared with SubKeyCount here; one out of range is left to OpenKeyByIndex,
// whose failure comes back as an Error.
Result<Key> Key::OpenAt(uint32_t index) const {
    if (object_ == nullptr) {
        return Refused(ERR_BAD_PARAMETER);
    }
    HKEY opened = nullptr;
    Status status = object_->OpenKeyByIndex(&opened, key_, index, 0);
    if (Failed(status)) {
        return ErrorOf(*object_, status);
    }
    return Key(*object_, opened);
}

Result<std::string> Key::Name() const {
    if (object_ == nullptr) {
        return Refused(ERR_BAD_PARAMETER);
    }
    uint32_t size = 0;
    // A size query with no buffer, so ERR_BUFFER_TOO_SMALL is an expected answer here and not a
    // failure.
    Status status = object_->GetKeyName(&size, key_, nullptr, 0);
    if (Failed(status) && status != ERR_BUFFER_TOO_SMALL) {
        return ErrorOf(*object_, status);
    }
    // The extra zeroed byte leaves room for a terminator even if the reported size does not count
    // one.
    std::vector<char> buffer(size + 1, '\0');
    status = object_->GetKeyName(&size, key_, buffer.data(), static_cast<uint32_t>(buffer.size()));
    // Here ERR_BUFFER_TOO_SMALL is an error like the others: there is no retry if the name no
    // longer fits.
    if (Failed(status)) {
        return ErrorOf(*object_, status);
    }
    return std::string(buffer.data());
}

Result<uint32_t> Key::SubKeyCount() const {
    if (object_ == nullptr) {
        return Refused(ERR_BAD_PARAMETER);
    }
    uint32_t count = 0;
    Status status = object_->GetKeyCount(&count, key_);
    if (Failed(status)) {
        return ErrorOf(*object_, status);
    }
    return count;
}

Result<uint32_t> Key::ValueCount() const {
    if (object_ == nullptr) {
        return Refused(ERR_BAD_PARAMETER);
    }
    uint32_t count = 0;
    Status status = object_->GetValueCount(&count, key_);
    if (Failed(status)) {
        return ErrorOf(*object_, status);
    }
    return count;
}

// A range has no Result to carry a refusal, so the Error is stored in the range itself; its
// begin() then equals end(), and a loop over it runs zero times.
NameRange Key::SubKeyNames() const {
    if (object_ == nullptr) {
        return NameRange(Refused(ERR_BAD_PARAMETER));
    }
    return NameRange(*object_, key_, NameRange::Kind::SubKeys);
}

NameRange Key::ValueNames() const {
    if (object_ == nullptr) {
        return NameRange(Refused(ERR_BAD_PARAMETER));
    }
    return NameRange(*object_, key_, NameRange::Kind::Values);
}

}  // namespace tessel::reg
