// Host construction, teardown, its observer and queries.
#include "tessel/host.h"

#include <cstdlib>
#include <string>

#include "frame/host/system.h"
#include "frame/status.h"
#include "host_state.h"
#include "object_table.h"
#include "host_lock.h"

namespace tessel {

// TESSEL_TRACE_LEVEL in the environment sets the print level of a new host's trace sink.
Host::Host() : state_(std::make_unique<HostState>()) {
    const HostLock lock;
    state_->root = state_->NewObject(ObjectKind::Root, IID_ROOT, RootTable(), nullptr);
    if (const char* level = std::getenv("TESSEL_TRACE_LEVEL")) {
        state_->trace.SetPrintLevel(static_cast<uint32_t>(std::strtoul(level, nullptr, 10)));
    }
    AddLiveHost(state_.get());
}

Host::~Host() {
    const HostLock lock;
    HostState& state = *state_;
    // Newest first, so that children go before the objects that made them.
    while (state.objects.size() > 1) {
        ObjectRecord* newest = std::prev(state.objects.end())->second.get();
        if (newest->closing) {  // only when torn down from inside its own OnClose
            state.Bury(newest);
            continue;
        }
        state.Close(newest);
    }
    ObjectRecord* root = state.root;
    state.heap.ReleaseOwner(&root->handle, state.Describe(root));
    RemoveLiveObject(root);
    state.objects.clear();
    state.interfaces.clear();
    for (auto& [module, references] : state.modules) {
        for (int i = 0; i < references; ++i) {
            FreeLibrary(module);
        }
    }
    RemoveLiveHost(state_.get());
}

Object Host::root() const {
    const HostLock lock;
    return &state_->root->handle;
}

const Host::Interface* Host::FindInterface(uint32_t interfaceId) const {
    const HostLock lock;
    auto it = state_->interfaces.find(interfaceId);
    return it == state_->interfaces.end() ? nullptr : it->second.get();
}

void Host::SetObserver(HostObserver* observer) {
    const HostLock lock;
    state_->observer = observer;
    state_->trace.SetObserver(observer);
}

Status HostState::Refusal(HostObserver::Operation operation) const {
    using Operation = HostObserver::Operation;
    Status own = 0;
    switch (operation) {
        case Operation::ResolveImportTable:
            own = importTableStatus;
            break;
        case Operation::RegisterInterface:
            own = registerStatus;
            break;
        case Operation::CreateToken:
            own = tokenCreateStatus;
            break;
        case Operation::TokenName:
            own = tokenNameStatus;
            break;
        case Operation::SerializeObject:
            own = serializeStatus;
            break;
        case Operation::DeserializeObject:
            own = deserializeStatus;
            break;
        case Operation::MeasureString:
        case Operation::ExportString: {
            auto it = stringFailures.find(operation == Operation::MeasureString
                                              ? string_pos::MeasureString
                                              : string_pos::ExportString);
            own = it != stringFailures.end() ? it->second : 0;
            break;
        }
    }
    if (win32_reg::Failed(own)) {
        return own;
    }
    return observer != nullptr ? observer->Refusal(operation) : 0;
}

std::optional<uint32_t> HostState::PlatformLevel() const {
    return observer != nullptr ? observer->PlatformLevel(platformLevel) : platformLevel;
}

std::span<const ImportRow> Host::LastImportTable() const {
    const HostLock lock;
    return state_->importTable;
}

uint32_t Host::LastImportPluginId() const {
    const HostLock lock;
    return state_->importPluginId;
}

size_t Host::ImportTableCalls() const {
    const HostLock lock;
    return state_->importTableCalls;
}

std::span<const Host::FunctionRequest> Host::FunctionRequests() const {
    const HostLock lock;
    return state_->functionRequests;
}

std::span<const Host::InterfaceCheck> Host::InterfaceChecks() const {
    const HostLock lock;
    return state_->interfaceChecks;
}

std::span<const Host::SubstringSearch> Host::SubstringSearches() const {
    const HostLock lock;
    return state_->substringSearches;
}

void Host::ForgetRecords() {
    const HostLock lock;
    state_->functionRequests.clear();
    state_->interfaceChecks.clear();
    state_->substringSearches.clear();
    state_->heap.ForgetRequestSizes();
}

void Host::SetPlatformLevel(std::optional<uint32_t> level) {
    const HostLock lock;
    state_->platformLevel = level;
}
void Host::SetImportTableStatus(Status s) {
    const HostLock lock;
    state_->importTableStatus = s;
}
void Host::SetRegisterStatus(Status s) {
    const HostLock lock;
    state_->registerStatus = s;
}
void Host::SetTraceFunctionAvailable(bool available) {
    const HostLock lock;
    state_->traceFunctionAvailable = available;
}
void Host::SetTokenCreateStatus(Status s) {
    const HostLock lock;
    state_->tokenCreateStatus = s;
}
void Host::SetTokenNameStatus(Status s) {
    const HostLock lock;
    state_->tokenNameStatus = s;
}
void Host::SetTokenNameOverride(std::optional<std::string> name) {
    const HostLock lock;
    state_->tokenNameOverride = std::move(name);
}
void Host::SetSerializeStatus(Status s) {
    const HostLock lock;
    state_->serializeStatus = s;
}
void Host::SetDeserializeStatus(Status s) {
    const HostLock lock;
    state_->deserializeStatus = s;
}
void Host::SetStringFailure(int position, Status s) {
    const HostLock lock;
    state_->stringFailures[position] = s;
}

bool Host::IsLive(Object o) const {
    const HostLock lock;
    ObjectRecord* object = FindObject(o);
    return object != nullptr && object->host == state_.get();
}

std::optional<uint32_t> Host::InterfaceOf(Object o) const {
    const HostLock lock;
    ObjectRecord* object = FindObject(o);
    if (object == nullptr || object->host != state_.get()) {
        return std::nullopt;
    }
    return object->interfaceId;
}

Object Host::ParentOf(Object o) const {
    const HostLock lock;
    ObjectRecord* object = FindObject(o);
    if (object == nullptr || object->host != state_.get() || object->parent == nullptr) {
        return nullptr;
    }
    return &object->parent->handle;
}

size_t Host::LiveObjects() const {
    const HostLock lock;
    return state_->objects.size();
}

Heap& Host::heap() {
    return state_->heap;
}

TraceSink& Host::trace() {
    return state_->trace;
}

}  // namespace tessel
