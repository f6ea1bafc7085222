// The Tessel component host: loads plug-in modules, keeps the interfaces they register,
// creates their objects and serves them the root interface, the system table and the
// host's own objects (strings, tokens, serializable samples).
//
// Every host object lives in a process-wide table of live handles, so that the table
// functions, which receive nothing but a pointer, find their host and never dereference a
// pointer that is not a live handle. Several hosts may exist at once or in turn.
//
// Threads: one host serves several threads at once, each with its own objects. Every table
// function (root interface, system table, string, token and sample objects, serialization,
// trace) and every operation of Host holds one process-wide lock while it works, so the
// object table, the heap and its checks, the trace sink and the host booleans stay whole; module
// functions that a Host operation runs (entry point, lifecycle, property accessors) run under that
// lock too, and so does the host's observer. Call looks the method up under the lock and makes the
// call without it: one object serves one caller at a time.
//
// The host keeps no record of the calls it serves or of the trace lines it prints, and has no
// fault switches of its own: the tests' probe (tessel::testing::HostProbe in host/testing/, not
// installed) attaches to a host and its heap as their observer and keeps the records and the
// switches.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host/object.h"
#include "frame/host/root.h"
#include "frame/host/system.h"
#include "frame/host/tables.h"
#include "frame/status.h"
#include "tessel/heap.h"
#include "tessel/host_observer.h"
#include "tessel/trace_sink.h"

namespace tessel {

// Interface id of the root object.
constexpr uint32_t IID_ROOT = 0;
// Interface id of the host's serializable sample objects.
constexpr uint32_t IID_SAMPLE = 200;
// Every host table (root interface, system table, host objects' methods) has this many
// positions; those without an operation answer ERR_NOT_IMPLEMENTED.
constexpr int HOST_TABLE_SIZE = 64;

struct HostState;

class Host {
  public:
    // What RegisterInterface recorded.
    struct Interface {
        uint32_t interfaceId, pluginId, arg3, version, arg5;
        std::span<const LifecycleFn> lifecycle;
        std::span<const AnyFn> methods;
        std::span<const PropertyRow> properties;
        uint32_t recordSize, argLast;
        HMODULE module;  // the module whose entry point was running, or null
    };

    Host();
    ~Host();  // closes live objects, then unloads the modules
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    Object root() const;

    // Loading, in two steps so that a module's import table can be patched in between.
    HMODULE LoadImage(const std::filesystem::path& dll);  // LoadLibraryW only; null on failure
    // Calls the image's entry point as BOOL WINAPI(Object root, DWORD reason, Status*).
    // FALSE without a call when the image headers are not those of a 64-bit image.
    BOOL CallEntry(HMODULE module, uint32_t reason, Status* status);
    // LoadImage + CallEntry(REASON_PLUGIN_LOAD). The status the entry point wrote; a failure
    // (ERR_UNEXPECTED) when the image did not load or the entry returned FALSE without a
    // failure status. The module stays loaded on failure, until Unload or ~Host.
    Status Load(const std::filesystem::path& dll);
    // Closes the objects of the module's interfaces, forgets the interfaces and releases
    // every reference LoadImage took.
    void Unload(HMODULE module);
    static std::filesystem::path ModuleDirectory();  // folder of the running program

    const Interface* FindInterface(uint32_t interfaceId) const;
    // The observer of the host's calls from now on (tessel/host_observer.h); null (the
    // default) ends it: the host then records nothing and fails nothing. One at a time; the
    // heap has its own (Heap::SetObserver).
    void SetObserver(HostObserver* observer);

    // Objects of registered interfaces.
    // A zeroed record of the registered size, the system table, OnCreate. When OnCreate
    // fails the object is destroyed and *out is null. Returns OnCreate's status.
    Status CreateObject(uint32_t interfaceId, Object* out);
    Status ReadyObject(Object o);  // OnReady; 0 without one
    // OnClose, then child objects still open are closed (reported as a leak), then the
    // heap's leak check for the object, then the object is destroyed. Returns OnClose's
    // status; the object is gone whatever it says. The root is refused (ERR_ACCESS_DENIED).
    Status CloseObject(Object o);
    Status GetProperty(Object o, uint32_t id, void* buffer, uint32_t size, uint32_t* count);
    Status SetProperty(Object o, uint32_t id, const void* buffer, uint32_t size, uint32_t* count);
    // What GetBoolProperty answers for the object (default false).
    void SetHostBool(Object o, uint32_t id, bool value);

    // Calls a method-table position with (o, args...); ERR_NOT_IMPLEMENTED when o is not a
    // live object or the position is outside its table or empty.
    template <class Fn, class... A>
    Status Call(Object o, int position, A... args) {
        const AnyFn* table = MethodTable(o, position);
        if (table == nullptr) {
            return win32_reg::ERR_NOT_IMPLEMENTED;
        }
        return TableEntry<Fn>(table, position)(o, args...);
    }

    // Host-owned objects that clients hand to the module. Null when the host cannot make
    // the object (an injected allocation failure).
    Object CreateString(std::u16string_view text = {});            // IID_STRING
    std::u16string StringText(Object s) const;                     // empty for a non-string
    Object CreateSample(std::span<const std::byte> payload = {});  // IID_SAMPLE
    std::vector<std::byte> SamplePayload(Object s) const;          // empty for a non-sample

    // Object queries.
    bool IsLive(Object o) const;  // a live object of this host
    std::optional<uint32_t> InterfaceOf(Object o) const;
    Object ParentOf(Object o) const;  // the object that created it as a child, or null
    size_t LiveObjects() const;       // the root included

    Heap& heap();
    TraceSink& trace();

  private:
    const AnyFn* MethodTable(Object o, int position) const;

    std::unique_ptr<HostState> state_;
};

}  // namespace tessel
