// Tessel host objects as a plug-in sees them: the three-word handle, the shape of every
// table the host and a plug-in exchange, and the calling helpers over them.
//
// This header is shared by the module and by the host that loads it; positions and
// signatures are defined here and nowhere else.
#pragma once

#include <cstdint>

namespace tessel {

// 32-bit status: negative is a failure, 0 success, positive a success with a remark.
using Status = int32_t;

// Every table entry is stored as a plain function pointer and cast to its real type at the
// call site; void(*)() is the generic function pointer type that casts without warnings.
using AnyFn = void (*)();

// A host object handle: three words.
struct ObjectHandle {
    const AnyFn* methods;  // the interface's method table
    const AnyFn* system;   // the host's system table for this object
    void* data;            // the object's data record
};
using Object = ObjectHandle*;

// Casts a table entry to its real type.
template <class Fn>
inline Fn TableEntry(const AnyFn* table, int position) {
    return reinterpret_cast<Fn>(table[position]);
}

template <class Fn>
inline AnyFn ToAnyFn(Fn fn) {
    return reinterpret_cast<AnyFn>(fn);
}

// Interface ids of the host's own objects.
constexpr uint32_t IID_TOKEN = 99;
constexpr uint32_t IID_STRING = 100;

// Code pages handed to the host's string operations.
constexpr int32_t CP_HOST_UTF16 = 1200;
constexpr int32_t CP_HOST_ANSI = -12;

}  // namespace tessel
