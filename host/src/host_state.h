// The inner state of a Host and of each of its objects.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessel/heap.h"
#include "tessel/host.h"
#include "tessel/host_observer.h"
#include "tessel/trace_sink.h"

namespace tessel {

enum class ObjectKind { Root, Registered, String, Token, Sample };

// Text of a string object: UTF-16 in one block of the checking heap owned by the string
// object, with a terminating zero, or null when empty.
struct StringText {
    char16_t* chars = nullptr;
    uint32_t length = 0;  // characters, without the terminator
};

struct ObjectRecord {
    ObjectHandle handle{};  // what clients hold
    HostState* host = nullptr;
    ObjectKind kind = ObjectKind::Root;
    uint32_t interfaceId = 0;
    const Host::Interface* iface = nullptr;  // registered interfaces only
    std::unique_ptr<std::byte[]> record;     // registered interfaces: the zeroed data record
    StringText text;                         // strings
    std::vector<std::byte> payload;          // samples
    std::map<uint32_t, bool> hostBools;
    ObjectRecord* parent = nullptr;
    uint64_t serial = 0;  // creation order
    bool closing = false;
};

struct HostState {
    Heap heap;
    TraceSink trace;
    ObjectRecord* root = nullptr;
    std::map<uint64_t, std::unique_ptr<ObjectRecord>> objects;  // by serial
    // Records of closed objects, kept a while so that a new object does not take the
    // address of a handle just closed: a stale handle stays invalid.
    std::deque<std::unique_ptr<ObjectRecord>> closed;
    static constexpr size_t CLOSED_KEPT = 4096;
    uint64_t nextSerial = 1;
    std::map<uint32_t, std::unique_ptr<Host::Interface>> interfaces;
    std::map<HMODULE, int> modules;  // references taken by LoadImage
    HMODULE entryModule = nullptr;   // the module whose entry point is running

    HostObserver* observer = nullptr;  // tests' probe; null: nothing recorded, nothing fails

    // A new live object: registered in the process-wide table, handle filled in.
    ObjectRecord* NewObject(ObjectKind kind, uint32_t interfaceId, const AnyFn* methods,
                            ObjectRecord* parent);
    // Creates an object of a registered interface and runs OnCreate.
    Status CreateRegistered(uint32_t interfaceId, ObjectRecord* parent, Object* out);
    // Closes an object as Host::CloseObject describes.
    Status Close(ObjectRecord* object);
    // Takes a dead object out of the live tables into the closed records.
    void Bury(ObjectRecord* object);
    // Replaces a string's text; the old block is freed once the new one is in place.
    Status SetText(ObjectRecord* string, const char16_t* chars, uint32_t length);
    std::string Describe(const ObjectRecord* object) const;
    // What the observer answers for the operation; 0 without one.
    Status Refusal(HostObserver::Operation operation) const;
    // The platform level served: 4, or what the observer makes of it.
    std::optional<uint32_t> PlatformLevel() const;
};

// Method tables of the host's own objects and the two tables every object shares.
const AnyFn* RootTable();
const AnyFn* SystemTable();
const AnyFn* StringTable();
const AnyFn* TokenTable();
const AnyFn* SampleTable();

// The stub at every unused table position.
Status NotImplemented() noexcept;

}  // namespace tessel
