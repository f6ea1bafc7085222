// Host construction, teardown, switches and queries.
#include "tessel/host.h"

#include <cstdlib>
#include <string>

#include "host_state.h"
#include "object_table.h"

namespace tessel {

// TESSEL_TRACE_LEVEL in the environment sets the print level of a new host's trace sink.
Host::Host() : state_(std::make_unique<HostState>()) {
    state_->root = state_->NewObject(ObjectKind::Root, IID_ROOT, RootTable(), nullptr);
    if (const char* level = std::getenv("TESSEL_TRACE_LEVEL")) {
        state_->trace.SetPrintLevel(static_cast<uint32_t>(std::strtoul(level, nullptr, 10)));
    }
    AddLiveHost(state_.get());
}

Host::~Host() {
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
    return &state_->root->handle;
}

const Host::Interface* Host::FindInterface(uint32_t interfaceId) const {
    auto it = state_->interfaces.find(interfaceId);
    return it == state_->interfaces.end() ? nullptr : it->second.get();
}

std::span<const ImportRow> Host::LastImportTable() const {
    return state_->importTable;
}

uint32_t Host::LastImportPluginId() const {
    return state_->importPluginId;
}

size_t Host::ImportTableCalls() const {
    return state_->importTableCalls;
}

std::span<const Host::FunctionRequest> Host::FunctionRequests() const {
    return state_->functionRequests;
}

std::span<const Host::InterfaceCheck> Host::InterfaceChecks() const {
    return state_->interfaceChecks;
}

std::span<const Host::SubstringSearch> Host::SubstringSearches() const {
    return state_->substringSearches;
}

void Host::SetPlatformLevel(std::optional<uint32_t> level) {
    state_->platformLevel = level;
}
void Host::SetImportTableStatus(Status s) {
    state_->importTableStatus = s;
}
void Host::SetRegisterStatus(Status s) {
    state_->registerStatus = s;
}
void Host::SetTraceFunctionAvailable(bool available) {
    state_->traceFunctionAvailable = available;
}
void Host::SetTokenCreateStatus(Status s) {
    state_->tokenCreateStatus = s;
}
void Host::SetTokenNameStatus(Status s) {
    state_->tokenNameStatus = s;
}
void Host::SetTokenNameOverride(std::optional<std::string> name) {
    state_->tokenNameOverride = std::move(name);
}
void Host::SetSerializeStatus(Status s) {
    state_->serializeStatus = s;
}
void Host::SetDeserializeStatus(Status s) {
    state_->deserializeStatus = s;
}
void Host::SetStringFailure(int position, Status s) {
    state_->stringFailures[position] = s;
}

bool Host::IsLive(Object o) const {
    ObjectRecord* object = FindObject(o);
    return object != nullptr && object->host == state_.get();
}

std::optional<uint32_t> Host::InterfaceOf(Object o) const {
    ObjectRecord* object = FindObject(o);
    if (object == nullptr || object->host != state_.get()) {
        return std::nullopt;
    }
    return object->interfaceId;
}

Object Host::ParentOf(Object o) const {
    ObjectRecord* object = FindObject(o);
    if (object == nullptr || object->host != state_.get() || object->parent == nullptr) {
        return nullptr;
    }
    return &object->parent->handle;
}

size_t Host::LiveObjects() const {
    return state_->objects.size();
}

Heap& Host::heap() {
    return state_->heap;
}

TraceSink& Host::trace() {
    return state_->trace;
}

}  // namespace tessel
