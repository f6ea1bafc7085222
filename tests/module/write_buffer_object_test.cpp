// Type id 58: the data and used size of a client's buffer object, stored as REG_BINARY.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/value_fixture.h"
#include "tessel/client/buffer_object.h"

namespace win32_reg::test {
namespace {

using tessel::BufferObject;

using WriteBufferObjectTest = WritingValueTest<>;

// Fills the buffer's first n bytes with a pattern and sets its used size to `used`.
std::vector<uint8_t> Fill(const BufferObject& buffer, uint32_t n, uint32_t used) {
    // `n` must be at least `used`: the returned copy reads `used` bytes from the start of the
    // storage, and only the first `n` of them get the pattern.
    uint8_t* data = buffer.EnsureSize(n);
    EXPECT_NE(data, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        // The values run from 0x30 to 0x6F and repeat after 64 bytes, so no filled byte is zero
        // and untouched or cleared storage can't pass for the pattern.
        data[i] = static_cast<uint8_t>(0x30 + i % 64);
    }
    // The used size is set by hand after filling, so it can differ from the filled part: with 40
    // filled and 9 used, the last 31 bytes hold pattern that must not be stored.
    buffer->size = used;
    return std::vector<uint8_t>(data, data + used);
}

TEST_F(WriteBufferObjectTest, ANullObjectStoresAnEmptyBinary) {
    SetValueRecorder recorder(module_);
    EXPECT_EQ(registry_.SetValue(nullptr, "none", value_type::Buffer, nullptr, 0), 0);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0].type, static_cast<DWORD>(REG_BINARY));
    // The null object still leads to one registry call, with a null data pointer, so the value
    // exists afterwards with no bytes.
    EXPECT_TRUE(recorder.calls()[0].nullData);
    EXPECT_EQ(Stored("none"), BinaryValue({}));
}

TEST_F(WriteBufferObjectTest, TheUsedBytesOfEveryKindAreStored) {
    struct Case {
        const char* name;
        BufferObject::Kind kind;
        uint32_t filled;
        uint32_t used;
    };
    // The 700-byte case asks an Inline512 buffer for more than 512 bytes, and the last case has 10
    // filled bytes of which none count.
    const Case cases[] = {
        {"plain", BufferObject::Kind::Plain, 40, 40},
        {"plain, part used", BufferObject::Kind::Plain, 40, 9},
        {"inline", BufferObject::Kind::Inline256, 3, 3},
        {"inline, part used", BufferObject::Kind::Inline512, 100, 1},
        {"grown", BufferObject::Kind::Inline512, 700, 700},
        {"nothing used", BufferObject::Kind::Inline256, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BufferObject buffer(host_.root(), c.kind);
        const std::vector<uint8_t> used = Fill(buffer, c.filled, c.used);
        // A bytewise copy of the object lets the `memcmp` below notice a change to any field,
        // while `contents` also covers the filled bytes past the used size.
        const win32_reg::ScratchBuffer before = *buffer.get();
        const std::vector<uint8_t> contents(buffer->data, buffer->data + c.filled);
        // An unchanged count after the write shows that the bytes go to the registry straight from
        // the buffer's storage, without a heap copy.
        const uint64_t allocations = host_.heap().Allocations();
        EXPECT_EQ(registry_.SetValue(nullptr, c.name, value_type::Buffer, buffer.get(), 0), 0);
        EXPECT_EQ(host_.heap().Allocations(), allocations);
        EXPECT_EQ(Stored(c.name), BinaryValue(used));
        EXPECT_EQ(std::memcmp(buffer.get(), &before, sizeof(before)), 0);
        EXPECT_EQ(std::vector<uint8_t>(buffer->data, buffer->data + c.filled), contents);
        EXPECT_EQ(LastError(), 0u);
    }
}

TEST_F(WriteBufferObjectTest, AnEmptyPlainBufferStoresAnEmptyBinary) {
    BufferObject buffer(host_.root());
    // Null data is accepted here because the used size claims nothing; the same null data with a
    // used size of 4 is refused in the next test.
    ASSERT_EQ(buffer->data, nullptr);
    EXPECT_EQ(registry_.SetValue(nullptr, "empty", value_type::Buffer, buffer.get(), 0), 0);
    EXPECT_EQ(Stored("empty"), BinaryValue({}));
}

TEST_F(WriteBufferObjectTest, AUsedSizeTheStorageDoesNotHoldIsRefused) {
    BufferObject beyond(host_.root(), BufferObject::Kind::Inline256);
    // One byte more than the 256 inline ones, the smallest used size that must be refused.
    beyond->size = 257;
    BufferObject noData(host_.root());
    noData->size = 4;
    for (const BufferObject* buffer : {&beyond, &noData}) {
        interposer_->ResetCounts();
        EXPECT_EQ(registry_.SetValue(nullptr, "broken", value_type::Buffer, buffer->get(), 0),
                  ERR_BAD_PARAMETER);
        // The size is checked before the registry is called, so no value appears and the last
        // error stays 0.
        EXPECT_EQ(interposer_->Calls("RegSetValueExA"), 0u);
        EXPECT_EQ(Stored("broken"), std::nullopt);
        EXPECT_EQ(LastError(), 0u);
    }
    // Both objects get back a size that their storage can hold before they are destroyed at the
    // end of the test.
    beyond->size = 0;
    noData->size = 0;
}

TEST_F(WriteBufferObjectTest, AFailedRegistryCallLeavesItsCode) {
    BufferObject buffer(host_.root());
    Fill(buffer, 8, 8);
    interposer_->FailCall("RegSetValueExA", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(registry_.SetValue(nullptr, "denied", value_type::Buffer, buffer.get(), 0),
              ERR_ACCESS_DENIED);
    // The caller gets the module's status while the last error keeps the Win32 code; a refusal
    // before the registry call leaves it at 0.
    EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Stored("denied"), std::nullopt);
}

}  // namespace
}  // namespace win32_reg::test
