/*
 * Swaps an object's method table for a copy in which chosen entries are wrappers that log. A call
 * through the table lands in a wrapper, which hands its arguments to Forward; that finds the
 * object's spy in a shared list, logs the call, runs the original entry and fills in the result.
 * The wrappers are plain functions with no state of their own, so the list is their one way from
 * an object to its log. A spy must therefore be in the list for as long as its table is installed.
 */
#include "support/method_table_spy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "frame/status.h"
#include "registry/interface.h"

namespace win32_reg::test {

namespace {

using tessel::AnyFn;
using tessel::Object;
using tessel::Status;

// Built on first use and shared by all spies. The pointers do not own: each spy adds itself when
// constructed and takes itself out when destroyed.
std::vector<MethodTableSpy*>& Spies() {
    static std::vector<MethodTableSpy*> spies;
    return spies;
}

MethodTableSpy* SpyOf(Object object) {
    for (MethodTableSpy* spy : Spies()) {
        if (spy->object() == object) {
            return spy;
        }
    }
    return nullptr;
}

// A std::string must not be built from a null pointer, and the marker keeps a null name apart from
// an empty one in the log.
std::string NameText(const char* name) {
    return name != nullptr ? name : "(null)";
}

// Logs the call, makes it through the original entry at `position` with `args` and records its
// status and, for an open, the key it handed out through `out`.
template <class... A>
Status Forward(Object object, int position, HKEY key, std::string name, uint32_t index, HKEY* out,
               A... args) {
    MethodTableSpy* spy = SpyOf(object);
    if (spy == nullptr) {
        ADD_FAILURE() << "a spied entry called for an object without a spy";
        return ERR_UNEXPECTED;
    }
    // Logged before the call is made, so a spied call that the original entry makes in turn comes
    // after this one.
    spy->log().push_back({object, position, key, std::move(name), index, nullptr, 0});
    // An index, not a reference, because nested spied calls can grow the vector and move its
    // elements. With three calls logged before, this one is at 3 and stays there even if the
    // original entry logs a fifth.
    const size_t at = spy->log().size() - 1;
    // The table holds untyped entries, so the function type is rebuilt from the argument types the
    // wrapper passes. A wrapper's parameters must match the real method exactly.
    const Status status =
        tessel::TableEntry<Status (*)(Object, A...)>(spy->original(), position)(object, args...);
    SpiedCall& call = spy->log()[at];
    call.status = status;
    // Only SpyOpenKey passes a non-null out. After a failed open the key is not read, and opened
    // stays null.
    if (status >= 0 && out != nullptr) {
        call.opened = *out;
    }
    return status;
}

Status SpyOpenKey(Object o, HKEY* outKey, HKEY parent, const char* name, uint32_t create) {
    // outKey goes in twice: first for Forward to read the opened key from, then as the method's
    // own argument.
    return Forward(o, method_pos::OpenKey, parent, NameText(name), 0, outKey, outKey, parent, name,
                   create);
}

Status SpyCloseKey(Object o, HKEY key) {
    return Forward(o, method_pos::CloseKey, key, {}, 0, nullptr, key);
}

Status SpyGetKeyNameByIndex(Object o, uint32_t* outSize, HKEY key, uint32_t index, char* buffer,
                            uint32_t bufferSize, uint32_t reserved) {
    return Forward(o, method_pos::GetKeyNameByIndex, key, {}, index, nullptr, outSize, key, index,
                   buffer, bufferSize, reserved);
}

Status SpyGetValue(Object o, uint32_t* sizeOut, HKEY key, const char* name, uint32_t* valueType,
                   void* target, uint32_t capacity) {
    return Forward(o, method_pos::GetValue, key, NameText(name), 0, nullptr, sizeOut, key, name,
                   valueType, target, capacity);
}

Status SpyGetValueByIndex(Object o, uint32_t* sizeOut, HKEY key, uint32_t index,
                          uint32_t* valueType, void* target, uint32_t capacity) {
    return Forward(o, method_pos::GetValueByIndex, key, {}, index, nullptr, sizeOut, key, index,
                   valueType, target, capacity);
}

Status SpyGetValueNameByIndex(Object o, uint32_t* outSize, HKEY key, uint32_t index, char* buffer,
                              uint32_t bufferSize) {
    return Forward(o, method_pos::GetValueNameByIndex, key, {}, index, nullptr, outSize, key, index,
                   buffer, bufferSize);
}

Status SpySetValue(Object o, HKEY key, const char* name, uint32_t valueType, const void* data,
                   uint32_t size) {
    return Forward(o, method_pos::SetValue, key, NameText(name), 0, nullptr, key, name, valueType,
                   data, size);
}

Status SpyGetKeyCount(Object o, uint32_t* outCount, HKEY key) {
    return Forward(o, method_pos::GetKeyCount, key, {}, 0, nullptr, outCount, key);
}

Status SpyGetValueCount(Object o, uint32_t* outCount, HKEY key) {
    return Forward(o, method_pos::GetValueCount, key, {}, 0, nullptr, outCount, key);
}

// Gives the wrapper for a position, or null where there is none. A new spied method needs both a
// wrapper and a case here.
AnyFn EntryFor(int position) {
    switch (position) {
        case method_pos::OpenKey:
            return tessel::ToAnyFn(&SpyOpenKey);
        case method_pos::CloseKey:
            return tessel::ToAnyFn(&SpyCloseKey);
        case method_pos::GetKeyNameByIndex:
            return tessel::ToAnyFn(&SpyGetKeyNameByIndex);
        case method_pos::GetValue:
            return tessel::ToAnyFn(&SpyGetValue);
        case method_pos::GetValueByIndex:
            return tessel::ToAnyFn(&SpyGetValueByIndex);
        case method_pos::GetValueNameByIndex:
            return tessel::ToAnyFn(&SpyGetValueNameByIndex);
        case method_pos::SetValue:
            return tessel::ToAnyFn(&SpySetValue);
        case method_pos::GetKeyCount:
            return tessel::ToAnyFn(&SpyGetKeyCount);
        case method_pos::GetValueCount:
            return tessel::ToAnyFn(&SpyGetValueCount);
        default:
            return nullptr;
    }
}

}  // namespace

std::string MethodName(int position) {
    static const char* const names[] = {
        "OpenKey",       "OpenKeyByIndex",     "OpenKeyReserved",
        "CloseKey",      "GetKeyName",         "GetKeyNameByIndex",
        "GetValue",      "GetValueByIndex",    "GetValueNameByIndex",
        "SetValue",      "SetValueByIndex",    "GetKeyCount",
        "GetValueCount", "DeleteKey",          "DeleteKeyByIndex",
        "DeleteValue",   "DeleteValueByIndex", "Clean",
        "CopyKey",       "CopyKeyByName",      "SetRootKey",
        "SetRootStr",    "ReservedNoOp",
    };
    // Catches a method added or removed without its name, but not two names in the wrong order:
    // the list must follow the numbering of method_pos.
    static_assert(std::size(names) == method_pos::Count);
    if (position < 0 || position >= method_pos::Count) {
        return "position " + std::to_string(position);
    }
    return names[position];
}

// The members are initialized in the order the class declares them, so original_ is set before
// table_ copies from it. Only the copy is changed; another object that uses the same original
// table is not affected.
MethodTableSpy::MethodTableSpy(Object object, std::initializer_list<int> positions, SpyLog& log)
    : object_(object),
      original_(object->methods),
      table_(original_, original_ + method_pos::Count),
      log_(&log) {
    EXPECT_EQ(SpyOf(object), nullptr) << "one spy per object";
    for (int position : positions) {
        const AnyFn entry = EntryFor(position);
        if (entry == nullptr) {
            ADD_FAILURE() << "no spied entry for " << MethodName(position);
            continue;
        }
        table_[position] = entry;
    }
    // Listed before the table is swapped in, so that a wrapper can find the spy from the first
    // call on.
    Spies().push_back(this);
    object_->methods = table_.data();
}

MethodTableSpy::~MethodTableSpy() {
    // The object must stop pointing at table_ before that vector is freed with the spy's members.
    object_->methods = original_;
    std::vector<MethodTableSpy*>& spies = Spies();
    spies.erase(std::remove(spies.begin(), spies.end(), this), spies.end());
}

}  // namespace win32_reg::test
