// The module's entry point. The operating system calls it on process and thread attach and
// detach; the host calls it once more after loading, with its root object in place of the
// module handle, REASON_PLUGIN_LOAD and the address of a status.
#include <windows.h>

#include "frame/imports.h"
#include "frame/module_state.h"
#include "frame/platform.h"
#include "frame/registration.h"
#include "frame/trace.h"
#include "registry/interface.h"

using namespace win32_reg;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason != tessel::REASON_PLUGIN_LOAD) {
        return TRUE;
    }
    auto root = reinterpret_cast<tessel::Object>(instance);
    tessel::Status ignored = 0;
    auto* status = reserved != nullptr ? static_cast<tessel::Status*>(reserved) : &ignored;

    rootObject = root;
    *status = 0;

    uint64_t unused = 0;
    *status = tessel::RootResolveImportTable(root, &unused, importTable, PLUGIN_ID);
    if (Failed(*status)) {
        Trace(root, TRACE_FAILURE, "cannot resolve import table for WIN32_REG");
        return FALSE;
    }

    ProbePlatform();

    *status = RegisterRegistryInterface(root);
    if (Failed(*status)) {
        Trace(root, TRACE_FAILURE, "cannot register \"Registry\" interface");
        return FALSE;
    }
    return TRUE;
}
