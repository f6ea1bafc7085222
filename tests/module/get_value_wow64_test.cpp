// The program-files placeholder on a WOW64 process: "%PrgFls______%" in text read as id 9,
// 10 or 56 comes back as "%ProgramFiles%", every occurrence, with the same size; text not
// terminated within its size, the serialized and buffer paths, and other processes are left
// alone.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/host/system.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/value_fixture.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

const std::string STORED = "%PrgFls______%\\App;x%PrgFls______%%PrgFls______%";
const std::string EXPANDED = "%ProgramFiles%\\App;x%ProgramFiles%%ProgramFiles%";

class Wow64Test : public ValueTest {
  protected:
    // wow64: what IsWow64Process reports at load.
    void StartWith(bool wow64) {
        interposer_->SetWow64(wow64);
        StartOn(NT);
    }

    // The texts the reads below return: "text" stored wide with the placeholder.
    void PutTexts() {
        PutWideText(key(), "text", Wide(STORED));
        PutWideText(key(), "expand", Wide(STORED), true, REG_EXPAND_SZ);
    }
};

TEST_F(Wow64Test, AnsiAndWideTextAreExpanded) {
    StartWith(true);
    PutTexts();
    RegistryObject registry = Ready();
    for (const char* name : {"text", "expand"}) {
        SCOPED_TRACE(name);
        Read wide = ReadInto(registry, name, value_type::WideText, 256);
        EXPECT_EQ(wide.status, 0);
        EXPECT_EQ(wide.size, WideBytes(Wide(EXPANDED)).size());
        EXPECT_EQ(wide.Head(wide.size), WideBytes(Wide(EXPANDED)));
        EXPECT_TRUE(wide.UntouchedFrom(wide.size));

        Read ansi = ReadInto(registry, name, value_type::AnsiText, 256);
        EXPECT_EQ(ansi.status, 0);
        EXPECT_EQ(ansi.type, value_type::AnsiText);
        EXPECT_EQ(ansi.size, AnsiBytes(EXPANDED).size());
        EXPECT_EQ(ansi.Head(ansi.size), AnsiBytes(EXPANDED));
        EXPECT_TRUE(ansi.UntouchedFrom(ansi.size));
    }
    // The registry keeps the placeholder.
    EXPECT_EQ(ReadStored(key(), "text", QueryWith::Ansi), (StoredValue{REG_SZ, AnsiBytes(STORED)}));
}

// The registry adds the zero to text values it hands out, so the check is seen on a value of
// no type read as ANSI text, which keeps the requested id.
TEST_F(Wow64Test, TextNotTerminatedWithinItsSizeIsLeftAlone) {
    StartWith(true);
    PutValue(key(), "unterminated", REG_NONE, STORED.data(), STORED.size());
    PutValue(key(), "terminated", REG_NONE, STORED.c_str(), STORED.size() + 1);
    RegistryObject registry = Ready();

    Read unterminated = ReadInto(registry, "unterminated", value_type::AnsiText, 256);
    EXPECT_EQ(unterminated.status, 0);
    EXPECT_EQ(unterminated.type, value_type::AnsiText);
    EXPECT_EQ(unterminated.size, STORED.size());
    EXPECT_EQ(unterminated.Head(unterminated.size), AnsiBytes(STORED, false));
    EXPECT_TRUE(unterminated.UntouchedFrom(unterminated.size));

    Read terminated = ReadInto(registry, "terminated", value_type::AnsiText, 256);
    EXPECT_EQ(terminated.status, 0);
    EXPECT_EQ(terminated.type, value_type::AnsiText);
    EXPECT_EQ(terminated.Head(terminated.size), AnsiBytes(EXPANDED));

    // Read as raw bytes (another id), nothing is text.
    Read bytes = ReadInto(registry, "terminated", value_type::Bytes, 256);
    EXPECT_EQ(bytes.status, 0);
    EXPECT_EQ(bytes.type, value_type::Bytes);
    EXPECT_EQ(bytes.Head(bytes.size), AnsiBytes(STORED));
}

TEST_F(Wow64Test, TextRecordAndStringObjectAreExpanded) {
    StartWith(true);
    PutTexts();
    RegistryObject registry = Ready();

    TextRecord record = {nullptr, UNTOUCHED, 0};
    void* block = nullptr;
    ASSERT_EQ(tessel::SysMemAlloc(host_.root(), &block, 2), 0);
    record.text = block;
    uint32_t size = UNTOUCHED;
    uint32_t type = value_type::StringObject;
    EXPECT_EQ(registry.GetValue(&size, nullptr, "text", &type, &record, 0), 0);
    EXPECT_EQ(size, WideBytes(Wide(EXPANDED)).size());
    EXPECT_EQ(record.usedCount, size);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(record.text)), Wide(EXPANDED));
    tessel::SysMemFree(host_.root(), record.text);

    tessel::Object string = host_.CreateString(u"old");
    TextRecord holder = {string, UNTOUCHED, UNTOUCHED};
    type = value_type::StringObject;
    EXPECT_EQ(registry.GetValue(&size, nullptr, "text", &type, &holder, 0), 0);
    EXPECT_EQ(host_.StringText(string), Wide(EXPANDED));
    host_.CloseObject(string);
}

TEST_F(Wow64Test, BufferObjectAndSerializedPathsAreLeftAlone) {
    StartWith(true);
    PutTexts();
    RegistryObject registry = Ready();
    tessel::BufferObject buffer(host_.root(), tessel::BufferObject::Kind::Inline256);
    uint32_t size = UNTOUCHED;
    uint32_t type = value_type::Buffer;
    EXPECT_EQ(registry.GetValue(&size, nullptr, "text", &type, buffer.get(), 0), 0);
    EXPECT_EQ(type, value_type::AnsiText);
    EXPECT_EQ(BytesOf(buffer.bytes()), AnsiBytes(STORED));

    // A serialized object whose payload holds the placeholder is restored as stored.
    const Bytes payload = AnsiBytes(STORED);
    PutBytes(key(), "object", SerializedSample(host_, payload));
    tessel::Object sample = host_.CreateSample();
    type = value_type::Serialized;
    EXPECT_EQ(registry.GetValue(&size, nullptr, "object", &type, sample, 0), 0);
    EXPECT_EQ(PayloadOf(sample), payload);
    host_.CloseObject(sample);
}

TEST_F(Wow64Test, NothingIsExpandedOutsideWow64) {
    StartWith(false);
    PutTexts();
    RegistryObject registry = Ready();
    Read wide = ReadInto(registry, "text", value_type::WideText, 256);
    EXPECT_EQ(wide.status, 0);
    EXPECT_EQ(wide.Head(wide.size), WideBytes(Wide(STORED)));
    Read ansi = ReadInto(registry, "text", value_type::AnsiText, 256);
    EXPECT_EQ(ansi.status, 0);
    EXPECT_EQ(ansi.Head(ansi.size), AnsiBytes(STORED));

    tessel::Object string = host_.CreateString(u"old");
    TextRecord holder = {string, UNTOUCHED, UNTOUCHED};
    uint32_t size = UNTOUCHED;
    uint32_t type = value_type::StringObject;
    EXPECT_EQ(registry.GetValue(&size, nullptr, "text", &type, &holder, 0), 0);
    EXPECT_EQ(host_.StringText(string), Wide(STORED));
    host_.CloseObject(string);
}

}  // namespace
}  // namespace win32_reg::test
