// Sample objects (IID_SAMPLE): a byte payload that the serializer writes and restores.
#include "frame/status.h"
#include "host_state.h"
#include "object_table.h"
#include "table_functions.h"
#include "host_lock.h"

namespace tessel {
namespace {

// Looks the pointer up among the live objects and also checks the kind, so a string or token
// handle gives null just as an unknown one does.
ObjectRecord* SampleOf(const void* object) {
    ObjectRecord* record = FindObject(object);
    return record != nullptr && record->kind == ObjectKind::Sample ? record : nullptr;
}

Status ResetObject(Object object) noexcept {
    const HostLock lock;
    ObjectRecord* record = SampleOf(object);
    if (record == nullptr) {
        return win32_reg::ERR_BAD_PARAMETER;
    }
    // Only the bytes go; the record and its handle stay live and can be filled again by
    // DeserializeObject.
    record->payload.clear();
    return 0;
}

}  // namespace

const AnyFn* SampleTable() {
    static const std::array<AnyFn, HOST_TABLE_SIZE> table = [] {
        std::array<AnyFn, HOST_TABLE_SIZE> t = StubTable();
        t[serializable_pos::ResetObject] = ToAnyFn(&ResetObject);
        return t;
    }();
    return table.data();
}

Object Host::CreateSample(std::span<const std::byte> payload) {
    const HostLock lock;
    // Created without a parent, unlike the samples made through CreateChildObject.
    ObjectRecord* sample =
        state_->NewObject(ObjectKind::Sample, IID_SAMPLE, SampleTable(), nullptr);
    sample->payload.assign(payload.begin(), payload.end());
    return &sample->handle;
}

std::vector<std::byte> Host::SamplePayload(Object s) const {
    const HostLock lock;
    ObjectRecord* record = SampleOf(s);
    // A sample of another host is treated like an unknown handle. The empty result therefore does
    // not tell a refused handle from a sample with no bytes.
    if (record == nullptr || record->host != state_.get()) {
        return {};
    }
    return record->payload;
}

}  // namespace tessel
