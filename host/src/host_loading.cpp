// Loading and unloading plug-in modules.
#include <vector>

#include "frame/status.h"
#include "host_state.h"
#include "tessel/host.h"
#include "host_lock.h"

namespace tessel {
namespace {

using EntryFn = BOOL(WINAPI*)(Object root, DWORD reason, Status* status);

// The entry point named by a 64-bit image's headers, or null.
EntryFn EntryPointOf(HMODULE module) {
    // An HMODULE is the address at which the image is mapped, so the headers can be read straight
    // from it.
    if (module == nullptr) {
        return nullptr;
    }
    const auto* base = reinterpret_cast<const std::byte*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return nullptr;
    }
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    // Checked before the optional header is used further; a 32-bit image has a different layout,
    // and an entry address of 0 means there is none.
    if (nt->Signature != IMAGE_NT_SIGNATURE ||
        nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC ||
        nt->OptionalHeader.AddressOfEntryPoint == 0) {
        return nullptr;
    }
    // The header holds an offset from the image base: base 0x180000000 with offset 0x1350 gives
    // 0x180001350.
    return reinterpret_cast<EntryFn>(
        reinterpret_cast<uintptr_t>(base + nt->OptionalHeader.AddressOfEntryPoint));
}

}  // namespace

HMODULE Host::LoadImage(const std::filesystem::path& dll) {
    const HostLock lock;
    HMODULE module = LoadLibraryW(dll.c_str());
    if (module != nullptr) {
        // A repeated load returns the same handle but raises the Windows load count, so the loads
        // are counted here for Unload and the destructor to undo.
        ++state_->modules[module];
    }
    return module;
}

// Returns FALSE and leaves status untouched when the module has no usable entry point.
BOOL Host::CallEntry(HMODULE module, uint32_t reason, Status* status) {
    const HostLock lock;
    EntryFn entry = EntryPointOf(module);
    if (entry == nullptr) {
        return FALSE;
    }
    // Saved and put back because an entry point may call in again and start another module's
    // entry; the outer call then continues with its own module.
    HMODULE previous = state_->entryModule;
    state_->entryModule = module;
    BOOL result = entry(root(), reason, status);
    state_->entryModule = previous;
    return result;
}

Status Host::Load(const std::filesystem::path& dll) {
    const HostLock lock;
    HMODULE module = LoadImage(dll);
    if (module == nullptr) {
        return win32_reg::ERR_UNEXPECTED;
    }
    Status status = 0;
    // FALSE with a failing status passes that status on, while FALSE with a success status becomes
    // ERR_UNEXPECTED. In both cases the module stays loaded and counted until Unload or the end of
    // the host.
    if (!CallEntry(module, REASON_PLUGIN_LOAD, &status) && !win32_reg::Failed(status)) {
        return win32_reg::ERR_UNEXPECTED;
    }
    return status;
}

// Everything that points into the module must go before its code does: first its objects, newest
// first, then its interfaces, then the library references.
void Host::Unload(HMODULE module) {
    const HostLock lock;
    HostState& state = *state_;
    for (;;) {
        ObjectRecord* victim = nullptr;
        // The search restarts after each Close, which may remove several objects and run module
        // code, so no iterator is kept across it.
        for (auto it = state.objects.rbegin(); it != state.objects.rend(); ++it) {
            ObjectRecord* object = it->second.get();
            // Closing objects are passed over: Close would refuse them and the loop would pick the
            // same one forever.
            if (object->iface != nullptr && object->iface->module == module && !object->closing) {
                victim = object;
                break;
            }
        }
        if (victim == nullptr) {
            break;
        }
        state.Close(victim);
    }
    std::erase_if(state.interfaces,
                  [&](const auto& entry) { return entry.second->module == module; });
    auto it = state.modules.find(module);
    // A module that this host did not load has no entry, and its library reference is left alone.
    if (it != state.modules.end()) {
        for (int i = 0; i < it->second; ++i) {
            FreeLibrary(module);
        }
        state.modules.erase(it);
    }
}

// The directory of the running executable, or an empty path when Windows cannot name it.
std::filesystem::path Host::ModuleDirectory() {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        // A truncated name returns the full buffer size, so only a smaller length is complete;
        // otherwise the buffer doubles, from 260 to 520 to 1040 characters.
        if (length < name.size()) {
            return std::filesystem::path(std::wstring(name.data(), length)).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace tessel
