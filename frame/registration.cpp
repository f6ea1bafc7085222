/*
 * Passes the registry interface's ids, tables and per-object record size to the host and returns
 * the host's status unchanged.
 */
#include "frame/registration.h"

#include "frame/host/root.h"
#include "frame/trace.h"
#include "registry/interface.h"
#include "registry/state.h"
#include "registry/tables.h"

namespace win32_reg {

Status RegisterRegistryInterface(tessel::Object root) {
    Status status = tessel::RootRegisterInterface(
        root, IID_REGISTRY, PLUGIN_ID, INTERFACE_VERSION, lifecycleTable,
        tessel::lifecycle_pos::Count, methodTable, method_pos::Count, propertyTable, PROPERTY_COUNT,
        static_cast<uint32_t>(sizeof(RegistryState)));
    // Trace gives up while rootObject is null, so this message appears only if rootObject was set
    // before registration.
    if (Failed(status)) {
        Trace(root, TRACE_ERROR, "reg\tRegistry(IID_REGISTRY) registered [error=0x%08x]",
              static_cast<uint32_t>(status));
    }
    return status;
}

}  // namespace win32_reg
