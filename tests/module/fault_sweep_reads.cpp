// The sweep entries of reads: GetValue and GetValueByIndex into caller buffers, records
// and host objects.
#include "fault_sweep_shared.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frame/host/system.h"
#include "support/wide_names.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "support/machine_key.h"
#include "support/read_values.h"
#include "support/registry_tree.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"
#include "support/value_fixture.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {

namespace {

using tessel::BufferObject;
using tessel::RegistryObject;
using tessel::Status;
using Answer = Exception::Answer;

Bytes PayloadOfSample(SweepRun& run, tessel::Object sample) {
    return BytesOf(run.host().SamplePayload(sample));
}

}  // namespace

Tree ReadLayout(tessel::Host& host) {
    KeyValues work = {
        {"dword", DwordValue(0x1234)},
        {"text", WideValue(u"hello")},
        {LONG_NAME, WideValue(u"long name text")},
        {"big", WideValue(BIG_TEXT)},
        {"serial", BinaryValue(SerializedSample(host, Pattern(600)))},
        {"small_serial", BinaryValue(SerializedSample(host, Pattern(40)))},
        {"bytes", BinaryValue(Pattern(300))},
    };
    Tree tree = {
        {"work", work},
        {"work\\A", {{"x", DwordValue(1)}}},
        {"work\\B", {}},
        {"list",
         {{"v0", WideValue(u"zero")}, {"v1", WideValue(u"one")}, {"v2", WideValue(u"two")}}},
        {"list\\k0", {{"x", DwordValue(0)}}},
        {"list\\k1", {{"x", DwordValue(1)}}},
        {"list\\k2", {{"x", DwordValue(2)}}},
        {"longnames", {{LONGER_NAME, DwordValue(300)}, {"b", DwordValue(2)}}},
    };
    KeyValues many;
    for (int i = 0; i < 12; ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        many["V" + number] = DwordValue(static_cast<uint32_t>(i));
        tree["many\\K" + number];
    }
    tree["many"] = many;
    return tree;
}

// A read's size and type: on success the expected ones; after ERR_BUFFER_TOO_SMALL a size and
// the requested or the reported type; after any other failure size 0 and the requested type.
void CheckRead(Status status, uint32_t size, uint32_t type, uint32_t requested,
               uint32_t expectedSize, uint32_t expectedType) {
    if (!Failed(status)) {
        EXPECT_EQ(size, expectedSize);
        EXPECT_EQ(type, expectedType);
    } else if (status == ERR_BUFFER_TOO_SMALL) {
        EXPECT_NE(size, UNTOUCHED);
        EXPECT_TRUE(type == requested || type == expectedType) << type;
    } else {
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(type, requested);
    }
}

void AddReads(std::vector<SweepEntry>& entries, const Tree& layout) {
    entries.push_back({
        .name = "GetValue, a REG_DWORD raw",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                Filled buffer(8);
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::U32;
                Status status = run.Faulted([&] {
                    return run.object().GetValue(&size, nullptr, "dword", &type, buffer.data(), 4);
                });
                CheckRead(status, size, type, value_type::U32, 4, value_type::U32);
                if (!Failed(status)) {
                    EXPECT_EQ(BytesOf(buffer.data(), 4), BytesOf("\x34\x12\0\0", 4));
                }
                EXPECT_TRUE(buffer.UntouchedFrom(Failed(status) ? 0 : 4));
                return status;
            },
    });
    entries.push_back({
        .name = "GetValue, the size of a text",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::AnsiText;
                Status status = run.Faulted([&] {
                    return run.object().GetValue(&size, nullptr, "text", &type, nullptr, 0);
                });
                CheckRead(status, size, type, value_type::AnsiText, 6, value_type::AnsiText);
                return status;
            },
    });
    // Text read in ANSI form: the ANSI read, then the UTF-16 read whose exact ANSI form is
    // handed out; of 300 bytes, the UTF-16 buffer is a heap block.
    for (const bool big : {false, true}) {
        const std::string name = big ? "big" : "text";
        const std::string text = big ? Letters(299) : "hello";
        const auto bytes = static_cast<uint32_t>(text.size() + 1);
        entries.push_back({
            .name = big ? "GetValue, ANSI text of 300 bytes, read again in UTF-16"
                        : "GetValue, ANSI text, read again in UTF-16",
            .layout = layout,
            .setup = BindTo("work"),
            .call =
                [name, text, bytes](SweepRun& run) {
                    Filled buffer(bytes + 16);
                    uint32_t size = UNTOUCHED;
                    uint32_t type = value_type::AnsiText;
                    Status status = run.Faulted([&] {
                        return run.object().GetValue(&size, nullptr, name.c_str(), &type,
                                                     buffer.data(), bytes + 8);
                    });
                    CheckRead(status, size, type, value_type::AnsiText, bytes,
                              value_type::AnsiText);
                    if (Failed(status)) {
                        EXPECT_TRUE(HoldsNoText(buffer, bytes));
                    } else {
                        EXPECT_EQ(buffer.Text(), text);
                        EXPECT_TRUE(buffer.UntouchedFrom(bytes));
                    }
                    return status;
                },
            .registry = {ExactTextRereads()},
        });
    }
    entries.push_back({
        .name = "GetValue into a buffer object, ANSI text read again in UTF-16",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                BufferObject& buffer = run.Buffer(BufferObject::Kind::Inline256);
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::Buffer;
                Status status = run.Faulted([&] {
                    return run.object().GetValue(&size, nullptr, "text", &type, buffer.get(), 0);
                });
                if (Failed(status)) {
                    EXPECT_EQ(buffer->size, 0u) << "no text is handed out";
                } else {
                    EXPECT_EQ(size, 6u);
                    EXPECT_EQ(type, value_type::AnsiText);
                    EXPECT_EQ(BytesOf(buffer.bytes()), AnsiBytes("hello"));
                }
                return status;
            },
        .registry = {{.functions = {"RegQueryValueExA"},
                      .codes = {ERROR_MORE_DATA},
                      .from = 1,
                      .to = 1,
                      .answer = Answer::AsWithout,
                      .why = "the registry asks for more: the buffer object is grown to the size "
                             "it reports (its own) and read again"},
                     ExactTextRereads()},
    });
    entries.push_back({
        .name = "GetValue, wide text under a name of 60 characters",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                Filled buffer(48);
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::WideText;
                Status status = run.Faulted([&] {
                    return run.object().GetValue(&size, nullptr, LONG_NAME.c_str(), &type,
                                                 buffer.data(), 40);
                });
                CheckRead(status, size, type, value_type::WideText, 30, value_type::WideText);
                if (!Failed(status)) {
                    EXPECT_EQ(BytesOf(buffer.data(), 30), WideBytes(u"long name text"));
                }
                EXPECT_TRUE(buffer.UntouchedFrom(Failed(status) ? 0 : 30));
                return status;
            },
    });
    entries.push_back({
        .name = "GetValue into a TextRecord that grows",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                TextRecord& record = run.Record(4);
                void* const block = record.text;
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::StringObject;
                Status status = run.Faulted([&] {
                    return run.object().GetValue(&size, nullptr, "text", &type, &record, 0);
                });
                CheckRead(status, size, type, value_type::StringObject, 12, value_type::WideText);
                if (record.text == nullptr) {
                    ADD_FAILURE() << "the record lost its block";
                    return status;
                }
                if (!Failed(status)) {
                    EXPECT_EQ(record.usedCount, 12u);
                    EXPECT_EQ(record.capacity, 12u);
                    EXPECT_EQ(BytesOf(record.text, 12), WideBytes(u"hello"));
                } else if (record.text == block) {
                    // Not grown: the record is as it was, or its read failed.
                    EXPECT_EQ(record.capacity, 4u);
                    EXPECT_TRUE(record.usedCount == UNTOUCHED || record.usedCount == 0u);
                } else {
                    EXPECT_EQ(record.capacity, 12u);
                    EXPECT_EQ(record.usedCount, 0u);
                }
                return status;
            },
    });
    entries.push_back({
        .name = "GetValue into a host string, 600 bytes of text",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                tessel::Object string = run.String(u"before");
                TextRecord record = {string, UNTOUCHED, UNTOUCHED};
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::StringObject;
                Status status = run.Faulted([&] {
                    return run.object().GetValue(&size, nullptr, "big", &type, &record, 0);
                });
                EXPECT_EQ(record.text, string);
                EXPECT_EQ(run.host().StringText(string), Failed(status) ? u"before" : BIG_TEXT);
                CheckRead(status, size, type, value_type::StringObject, 600, value_type::WideText);
                return status;
            },
    });
    for (const bool big : {true, false}) {
        SweepEntry entry = {
            .name = big ? "GetValue into a serialized object of 600 bytes"
                        : "GetValue into a serialized object of 40 bytes",
            .layout = layout,
            .setup = BindTo("work"),
            .call =
                [big](SweepRun& run) {
                    tessel::Object sample = run.Sample({});
                    uint32_t size = UNTOUCHED;
                    uint32_t type = value_type::Serialized;
                    Status status = run.Faulted([&] {
                        return run.object().GetValue(
                            &size, nullptr, big ? "serial" : "small_serial", &type, sample, 0);
                    });
                    EXPECT_EQ(PayloadOfSample(run, sample),
                              Failed(status) ? Bytes() : Pattern(big ? 600 : 40));
                    return status;
                },
            // An EnsureSize that fails stores ERROR_NOT_ENOUGH_MEMORY.
            .noMemoryLastError = ERROR_NOT_ENOUGH_MEMORY,
        };
        if (!big) {
            entry.registry = {{.functions = {"RegQueryValueExA"},
                               .codes = {ERROR_MORE_DATA},
                               .from = 1,
                               .to = 1,
                               .answer = Answer::AsWithout,
                               .why = "the registry asks for more: the buffer is brought to the "
                                      "size it reports (its own) and read again"}};
        }
        entries.push_back(std::move(entry));
    }
    for (const bool inline256 : {false, true}) {
        entries.push_back({
            .name = inline256 ? "GetValue into a buffer object of 256 inline bytes, 300 bytes"
                              : "GetValue into a buffer object without storage, 300 bytes",
            .layout = layout,
            .setup = BindTo("work"),
            .call =
                [inline256](SweepRun& run) {
                    BufferObject& buffer = run.Buffer(inline256 ? BufferObject::Kind::Inline256
                                                                : BufferObject::Kind::Plain);
                    uint32_t size = UNTOUCHED;
                    uint32_t type = value_type::Buffer;
                    Status status = run.Faulted([&] {
                        return run.object().GetValue(&size, nullptr, "bytes", &type, buffer.get(),
                                                     0);
                    });
                    if (!Failed(status)) {
                        EXPECT_EQ(size, 300u);
                        EXPECT_EQ(type, value_type::Bytes);
                        EXPECT_EQ(BytesOf(buffer.bytes()), Pattern(300));
                    }
                    return status;
                },
            // The first read's result stays: ERROR_MORE_DATA into the inline bytes, success
            // of the size query of an object without storage.
            .noMemoryLastError = inline256 ? ERROR_MORE_DATA : ERROR_SUCCESS,
        });
    }
    entries.push_back({
        .name = "GetValueByIndex 2, wide text",
        .layout = layout,
        .setup = BindTo("list"),
        .call =
            [](SweepRun& run) {
                Filled buffer(16);
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::WideText;
                Status status = run.Faulted([&] {
                    return run.object().GetValueByIndex(&size, nullptr, 2, &type, buffer.data(),
                                                        12);
                });
                CheckRead(status, size, type, value_type::WideText, 8, value_type::WideText);
                if (!Failed(status)) {
                    EXPECT_EQ(BytesOf(buffer.data(), 8), WideBytes(u"two"));
                }
                EXPECT_TRUE(buffer.UntouchedFrom(Failed(status) ? 0 : 8));
                return status;
            },
        .registry = {WalkStepsOver()},
    });
    entries.push_back({
        .name = "GetValueByIndex 11, raw",
        .layout = layout,
        .setup = BindTo("many"),
        .call =
            [](SweepRun& run) {
                Filled buffer(8);
                uint32_t size = UNTOUCHED;
                uint32_t type = 0;
                Status status = run.Faulted([&] {
                    return run.object().GetValueByIndex(&size, nullptr, 11, &type, buffer.data(),
                                                        4);
                });
                CheckRead(status, size, type, 0, 4, value_type::U32);
                EXPECT_TRUE(buffer.UntouchedFrom(Failed(status) ? 0 : 4));
                return status;
            },
        .registry = {WalkStepsOver()},
    });
}

}  // namespace win32_reg::test
