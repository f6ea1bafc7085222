// The sweep entries of writes: SetValue and SetValueByIndex from values, records and host
// objects.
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

using tessel::BufferObject;
using tessel::RegistryObject;
using tessel::Status;
using Answer = Exception::Answer;

// A value written by a call: there after success with these contents; the registry check of
// the sweep shows that nothing else changed, and that a failure left the key as it was.
std::function<void(SweepRun&)> Stores(std::string path, std::string name, StoredValue value) {
    return [path = std::move(path), name = std::move(name), value = std::move(value)](
               SweepRun& run) { EXPECT_EQ(ReadStored(run.Key(path), name), value) << name; };
}

void AddWrites(std::vector<SweepEntry>& entries, const Tree& layout) {
    static const uint32_t number = 0x0badf00d;
    entries.push_back({
        .name = "SetValue, a REG_DWORD",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, "new", value_type::U32, &number, 4);
                });
            },
        .effect = Stores("work", "new", DwordValue(number)),
        .changes = {"work:new"},
    });
    entries.push_back({
        .name = "SetValue, ANSI text",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, "text", value_type::AnsiText, "ansi", 5);
                });
            },
        .effect = Stores("work", "text", WideValue(u"ansi")),
        .changes = {"work:text"},
    });
    entries.push_back({
        .name = "SetValue, wide text under a name of 60 characters",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, LONG_NAME.c_str(), value_type::WideText,
                                                 L"wide", 10);
                });
            },
        .effect = Stores("work", LONG_NAME, WideValue(u"wide")),
        .changes = {"work:" + LONG_NAME},
    });
    entries.push_back({
        .name = "SetValue, a host string of 600 bytes",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                tessel::Object string = run.String(BIG_TEXT.substr(0, 299));
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, "big", value_type::StringObject, &string,
                                                 0);
                });
            },
        .effect = Stores("work", "big", WideValue(BIG_TEXT.substr(0, 299))),
        .changes = {"work:big"},
    });
    entries.push_back({
        .name = "SetValue, a TextRecord",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                TextRecord& record = run.Record(16);
                std::memcpy(record.text, u"record", 14);
                record.usedCount = 6;
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, "text", value_type::StringObject, &record,
                                                 0);
                });
            },
        .effect = Stores("work", "text", WideValue(u"record")),
        .changes = {"work:text"},
    });
    entries.push_back({
        .name = "SetValue, a serialized object of 600 bytes",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                tessel::Object sample = run.Sample(Pattern(600));
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, "serial", value_type::Serialized, sample,
                                                 0);
                });
            },
        .effect =
            [](SweepRun& run) {
                EXPECT_EQ(ReadStored(run.Key("work"), "serial"),
                          BinaryValue(SerializedSample(run.host(), Pattern(600))));
            },
        .changes = {"work:serial"},
    });
    entries.push_back({
        .name = "SetValue, a buffer object of 300 bytes",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                BufferObject& buffer = run.Buffer(BufferObject::Kind::Inline256);
                const Bytes bytes = Pattern(300);
                uint8_t* data = buffer.EnsureSize(300);
                EXPECT_NE(data, nullptr);
                std::memcpy(data, bytes.data(), bytes.size());
                buffer->size = 300;
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, "bytes", value_type::Buffer, buffer.get(),
                                                 0);
                });
            },
        .effect = Stores("work", "bytes", BinaryValue(Pattern(300))),
        .changes = {"work:bytes"},
    });
    entries.push_back({
        .name = "SetValueByIndex 1, rewriting",
        .layout = layout,
        .setup = BindTo("list", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] {
                    return run.object().SetValueByIndex(nullptr, 1, value_type::U32, &number, 4, 0);
                });
            },
        .effect = Stores("list", "v1", DwordValue(number)),
        .changes = {"list:v1"},
        .registry = {WalkStepsOver()},
    });
    entries.push_back({
        .name = "SetValueByIndex creating a value",
        .layout = layout,
        .setup = BindTo("list", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] {
                    return run.object().SetValueByIndex(nullptr, 7, value_type::U32, &number, 4, 1);
                });
            },
        .effect =
            [](SweepRun& run) {
                const std::vector<std::string> names = ValueNames(run.Key("list"));
                EXPECT_EQ(names.size(), 4u);
                size_t created = 0;
                for (const std::string& name : names) {
                    if (name.starts_with("0003__{")) {
                        ++created;
                        EXPECT_EQ(ReadStored(run.Key("list"), name), DwordValue(number));
                    }
                }
                EXPECT_EQ(created, 1u);
            },
        .changes = {"list\\*"},
    });
}

}  // namespace win32_reg::test
