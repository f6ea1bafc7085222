// The calls that write values.
#include "model/execution.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>

#include "frame/status.h"
#include "model/oracle.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/registry_shield.h"
#include "support/scratch_key.h"
#include "support/registry_tree.h"
#include "support/wide_names.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/registry_object.h"
#include "tessel/status_name.h"

namespace win32_reg::test::model {

ModelKey* Execution::WrittenKey(const ObjectState& object, const KeyArg& arg, Status status) {
    if (object.readOnly) {
        ExpectStatus(status, ERR_READ_ONLY);
        return nullptr;
    }
    return arg.alive ? Key(arg) : nullptr;
}

Bytes Execution::Guarded(const Bytes& data) {
    Bytes guarded = data;
    guarded.resize(data.size() + 4, 0);
    return guarded;
}

bool Execution::LeftOut(const ObjectState& object, const KeyArg& arg) {
    return arg.skip || (!object.readOnly && !arg.writable);
}

Status Execution::Write(const Call& call, const std::function<Status(const void*)>& write,
                        WriteExpectation& expected) {
    const Bytes guarded = Guarded(call.data);
    if (call.id == 56) {
        TextRecord record{const_cast<uint8_t*>(guarded.data()), 0, 0};
        while ((guarded[2 * record.usedCount] | guarded[2 * record.usedCount + 1]) != 0) {
            ++record.usedCount;
        }
        // A host string object of the same text stores the same: its characters and a
        // zero.
        expected = ExpectWrite(call.id, call.data, call.capacity);
        if (!call.stringObject) {
            return write(&record);
        }
        const auto* chars = reinterpret_cast<const char16_t*>(guarded.data());
        tessel::Object string = host_.CreateString({chars, record.usedCount});
        record.text = string;
        const Status status = write(&record);
        host_.CloseObject(string);
        return status;
    }
    if (call.id == 57) {
        const auto* payload = reinterpret_cast<const std::byte*>(call.data.data());
        tessel::Object sample = host_.CreateSample({payload, call.data.size()});
        Bytes serialized(call.data.size() + 4096);
        uint32_t count = 0;
        ExpectStatus(tessel::RootSerializeObject(host_.root(), sample, serialized.data(),
                                                 static_cast<uint32_t>(serialized.size()), &count),
                     0, "serializing the sample");
        serialized.resize(count);
        expected = ExpectWrite(call.id, serialized, count);
        const Status status = write(sample);
        host_.CloseObject(sample);
        return status;
    }
    if (call.id == 58) {
        tessel::BufferObject buffer(host_.root());
        if (!call.data.empty()) {
            std::memcpy(buffer.EnsureSize(static_cast<uint32_t>(call.data.size())),
                        call.data.data(), call.data.size());
        }
        buffer->size = call.capacity;
        expected = ExpectWrite(call.id, call.data, call.capacity);
        return write(buffer.get());
    }
    expected = ExpectWrite(call.id, call.data, call.capacity);
    return write(guarded.data());
}

void Execution::SetValue(const Call& call, ObjectState& object) {
    const KeyArg arg = Arg(call.object, call.slot);
    if (LeftOut(object, arg)) {
        return;
    }
    const char* name = call.nullName ? nullptr : call.name.c_str();
    WriteExpectation expected;
    const Status status = Write(
        call,
        [&](const void* data) {
            return object.registry.SetValue(arg.handle, name, call.id, data, call.capacity);
        },
        expected);
    ModelKey* key = WrittenKey(object, arg, status);
    if (key == nullptr) {
        return;
    }
    ExpectStatus(status, expected.status);
    if (status >= 0 && expected.stored) {
        key->SetValue(WideFromAnsi(call.name), *expected.stored);
    }
}

void Execution::SetValueByIndex(const Call& call, ObjectState& object) {
    const KeyArg arg = Arg(call.object, call.slot);
    if (LeftOut(object, arg)) {
        return;
    }
    std::vector<std::wstring> before;
    if (arg.alive && !object.readOnly) {
        before = RealNames(arg.path, true);
    }
    WriteExpectation expected;
    const Status status = Write(
        call,
        [&](const void* data) {
            return object.registry.SetValueByIndex(arg.handle, call.index, call.id, data,
                                                   call.capacity, call.flag);
        },
        expected);
    ModelKey* key = WrittenKey(object, arg, status);
    if (key == nullptr) {
        return;
    }
    if (call.index < before.size()) {
        if (!AnsiOf(before[call.index])) {
            ExpectStatus(status, ERR_UNEXPECTED);
            return ExpectWinError(object, NO_UNICODE_TRANSLATION);
        }
        ExpectStatus(status, expected.status);
        if (status >= 0 && expected.stored) {
            key->SetValue(before[call.index], *expected.stored);
        }
        return;
    }
    if (call.flag == 0) {
        return ExpectStatus(status, ERR_INDEX_OUT_OF_RANGE);
    }
    ExpectStatus(status, expected.status);
    if (status < 0 || !expected.stored) {
        return;
    }
    // The new value's name: the count before, four digits at least, and a GUID.
    std::vector<std::wstring> added;
    for (const std::wstring& name : RealNames(arg.path, true)) {
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            added.push_back(name);
        }
    }
    wchar_t prefix[16];
    swprintf(prefix, 16, L"%04u__{", static_cast<unsigned>(before.size()));
    if (added.size() != 1 || added[0].rfind(prefix, 0) != 0 ||
        added[0].size() != wcslen(prefix) + 37) {
        return Fail("the created value's name is not the count and a GUID");
    }
    key->SetValue(added[0], *expected.stored);
}

}  // namespace win32_reg::test::model
