// The calls that read values.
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

void Execution::Read(const Call& call, ObjectState& object, const KeyArg& arg,
                     const StoredValue* value, ReadExpectation expected,
                     const std::function<Status(uint32_t*, uint32_t*, void*, uint32_t)>& read) {
    uint32_t size = UNTOUCHED;
    uint32_t type = call.id;
    uint32_t* typeArg = call.id == 1 ? nullptr : &type;
    (void)arg;
    Status status = 0;
    Bytes got;
    bool checkable = true;
    if (call.id == 56 && call.stringObject) {
        tessel::Object string = host_.CreateString(u"xxxx");
        TextRecord record{string, UNTOUCHED, UNTOUCHED};
        status = read(&size, typeArg, &record, 0);
        if (status >= 0 && expected.status >= 0 && !expected.lenient) {
            // The string takes the text up to its zero; the size is the string's to say.
            const std::u16string text = host_.StringText(string);
            const Bytes& wide = expected.bytes;
            std::u16string wanted;
            for (size_t i = 0; i + 1 < wide.size(); i += 2) {
                const auto unit = static_cast<char16_t>(wide[i] | (wide[i + 1] << 8));
                if (unit == 0) {
                    break;
                }
                wanted += unit;
            }
            if (text != wanted) {
                Fail("the string object holds other text");
            }
            size = expected.size;
        }
        host_.CloseObject(string);
    } else if (call.id == 56) {
        TextRecord record{nullptr, UNTOUCHED, UNTOUCHED};
        if (!call.nullTarget) {
            const uint32_t capacity = std::max<uint32_t>(call.capacity, 1);
            void* block = nullptr;
            ExpectStatus(tessel::SysMemAlloc(host_.root(), &block, capacity), 0, "MemAlloc");
            std::memset(block, FILL, capacity);
            record = TextRecord{block, UNTOUCHED, capacity};
        }
        status = read(&size, typeArg, &record, 0);
        if (record.text != nullptr) {
            if (status >= 0 && expected.checkBytes) {
                ExpectEqual(record.usedCount, expected.size, "record's used count");
                got = BytesOf(record.text, std::min(record.capacity, expected.size));
            }
            ExpectStatus(tessel::SysMemFree(host_.root(), record.text), 0, "MemFree");
        } else if (status >= 0 && record.usedCount != UNTOUCHED) {
            Fail("a record without a block was written");
        }
    } else if (call.id == 57) {
        tessel::Object sample = host_.CreateSample();
        status = read(&size, typeArg, sample, 0);
        if (expected.deserializes && value != nullptr) {
            // What the host's own deserializer makes of the bytes.
            tessel::Object scratch = host_.CreateSample();
            tessel::Object into = scratch;
            const Status made =
                tessel::RootDeserializeObject(host_.root(), &into, value->bytes.data(),
                                              static_cast<uint32_t>(value->bytes.size()));
            if (made < 0) {
                if (status >= 0) {
                    Fail("bytes that are no serialized object were read as one");
                }
                expected.lenient = true;
            } else if (status >= 0 && host_.SamplePayload(sample) != host_.SamplePayload(scratch)) {
                Fail("the object read differs from the one stored");
            }
            host_.CloseObject(scratch);
        }
        host_.CloseObject(sample);
    } else if (call.id == 58) {
        tessel::BufferObject buffer(host_.root());
        status = read(&size, typeArg, buffer.get(), 0);
        const auto bytes = buffer.bytes();
        got = BytesOf(bytes);
    } else {
        Bytes buffer = Filled(call.capacity);
        status = read(&size, typeArg, call.nullTarget ? nullptr : buffer.data(), call.capacity);
        ExpectFilledFrom(buffer, call.nullTarget ? 0 : call.capacity, "value");
        got = Bytes(buffer.begin(), buffer.begin() + call.capacity);
        checkable = !call.nullTarget;
    }
    if (!arg.alive || expected.lenient) {
        return;
    }
    ExpectStatus(status, expected.status);
    if (status != expected.status) {
        return;
    }
    ExpectEqual(size, expected.size, "size");
    if (typeArg != nullptr) {
        ExpectEqual(type, expected.type, "type id");
    }
    ExpectWinError(object, expected.winError);
    if (expected.zeroed && checkable) {
        ExpectEqual(
            Describe(StoredValue{0, Bytes(got.begin(), got.begin() + expected.bytes.size())}),
            Describe(StoredValue{0, expected.bytes}), "cleared bytes");
    }
    if (status >= 0 && expected.checkBytes && !call.stringObject &&
        (checkable || call.id == 56 || call.id == 58)) {
        if (got.size() < expected.bytes.size() ||
            !std::equal(expected.bytes.begin(), expected.bytes.end(), got.begin())) {
            Fail("the data read differs: " + Describe(StoredValue{0, got}) + ", expected " +
                 Describe(StoredValue{0, expected.bytes}));
        }
    }
}

NameForm Execution::FormOf(const Call& call) {
    return call.nullName ? NameForm::Null : call.name.empty() ? NameForm::Empty : NameForm::Named;
}

void Execution::GetValue(const Call& call, ObjectState& object) {
    const KeyArg arg = Arg(call.object, call.slot);
    if (arg.skip) {
        return;
    }
    const char* name = call.nullName ? nullptr : call.name.c_str();
    ReadExpectation expected;
    const StoredValue* value = nullptr;
    if (arg.alive) {
        const ModelKey* key = Key(arg);
        if (key == nullptr) {
            return;
        }
        value = key->Value(WideFromAnsi(call.name));
        expected = ExpectRead(value, FormOf(call), call.id, call.nullTarget, call.capacity,
                              object.emptyNameAnyType);
    }
    Read(call, object, arg, value, expected,
         [&](uint32_t* size, uint32_t* type, void* target, uint32_t capacity) {
             return object.registry.GetValue(size, arg.handle, name, type, target, capacity);
         });
}

void Execution::GetValueByIndex(const Call& call, ObjectState& object) {
    const KeyArg arg = Arg(call.object, call.slot);
    if (arg.skip) {
        return;
    }
    ReadExpectation expected;
    const StoredValue* value = nullptr;
    if (arg.alive) {
        const ModelKey* key = Key(arg);
        if (key == nullptr) {
            return;
        }
        const std::vector<std::wstring> names = RealNames(arg.path, true);
        if (call.index >= names.size()) {
            expected.status = IndexMiss(call.index);
            expected.type = call.id;
        } else if (!AnsiOf(names[call.index])) {
            expected.status = ERR_UNEXPECTED;
            expected.type = call.id;
            expected.winError = NO_UNICODE_TRANSLATION;
        } else {
            const std::wstring& name = names[call.index];
            value = key->Value(name);
            expected = ExpectRead(value, name.empty() ? NameForm::Empty : NameForm::Named, call.id,
                                  call.nullTarget, call.capacity, object.emptyNameAnyType);
        }
    }
    Read(call, object, arg, value, expected,
         [&](uint32_t* size, uint32_t* type, void* target, uint32_t capacity) {
             return object.registry.GetValueByIndex(size, arg.handle, call.index, type, target,
                                                    capacity);
         });
}

}  // namespace win32_reg::test::model
