// The root interface's serializer, with the host's sample objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/host/root.h"
#include "frame/host/system.h"
#include "frame/status.h"
#include "tessel/host.h"
#include "tessel/testing/host_probe.h"

namespace {

using namespace tessel;
using namespace win32_reg;

constexpr std::byte SENTINEL{0xAB};

// Byte i is (i * 7 + seed) mod 256, so Bytes(3, 1) gives 1, 8, 15. Payloads built from different
// small seeds differ at the same positions, which lets a test tell source content from target
// content.
std::vector<std::byte> Bytes(size_t count, int seed) {
    std::vector<std::byte> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::byte>((i * 7 + static_cast<size_t>(seed)) & 0xff);
    }
    return bytes;
}

class SerializationTest : public ::testing::Test {
  protected:
    // Serializes with a first guess of 512 bytes, as the module does.
    std::vector<std::byte> Serialize(Object object) {
        std::vector<std::byte> buffer(512);
        uint32_t count = 0;
        Status status = RootSerializeObject(host_.root(), object, buffer.data(), 512, &count);
        // The first call reports the needed size in count, so the second can pass exactly that. A
        // 600-byte payload goes this way because its form is longer than 512 bytes.
        if (status == ERR_BUFFER_TOO_SMALL) {
            buffer.resize(count);
            status = RootSerializeObject(host_.root(), object, buffer.data(), count, &count);
        }
        EXPECT_EQ(status, 0);
        buffer.resize(count);
        return buffer;
    }

    Status Deserialize(Object target, const std::vector<std::byte>& bytes) {
        // The call takes the address of the handle, so a local copy keeps the caller's handle
        // unchanged whatever is written there.
        Object copy = target;
        return RootDeserializeObject(host_.root(), &copy, bytes.data(),
                                     static_cast<uint32_t>(bytes.size()));
    }

    Host host_;
    tessel::testing::HostProbe probe_{host_};
};

TEST_F(SerializationTest, RoundTripRestoresThePayload) {
    // 0 covers an empty payload and 600 the retry in Serialize. The target starts with nine bytes
    // of another seed, so a call that did nothing would fail the comparison.
    for (size_t size : {size_t{0}, size_t{1}, size_t{40}, size_t{600}}) {
        SCOPED_TRACE(size);
        Object source = host_.CreateSample(Bytes(size, 1));
        Object target = host_.CreateSample(Bytes(9, 2));
        std::vector<std::byte> form = Serialize(source);
        EXPECT_GT(form.size(), size);
        ASSERT_EQ(Deserialize(target, form), 0);
        EXPECT_EQ(host_.SamplePayload(target), Bytes(size, 1));
    }
}

TEST_F(SerializationTest, ATooSmallBufferGetsTheCountAndNothingElse) {
    Object source = host_.CreateSample(Bytes(40, 3));
    const size_t needed = Serialize(source).size();

    std::vector<std::byte> buffer(needed + 8, SENTINEL);
    uint32_t count = 0xdeadbeef;
    EXPECT_EQ(RootSerializeObject(host_.root(), source, buffer.data(),
                                  static_cast<uint32_t>(needed - 1), &count),
              ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, needed);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), SENTINEL),
              static_cast<ptrdiff_t>(buffer.size()));

    count = 0xdeadbeef;
    EXPECT_EQ(RootSerializeObject(host_.root(), source, nullptr, 0, &count), ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, needed);

    ASSERT_EQ(RootSerializeObject(host_.root(), source, buffer.data(),
                                  static_cast<uint32_t>(needed), &count),
              0);
    EXPECT_EQ(count, needed);
    EXPECT_EQ(buffer[needed], SENTINEL);
}

TEST_F(SerializationTest, BadBytesLeaveTheTargetAsItWas) {
    const std::vector<std::byte> good = Serialize(host_.CreateSample(Bytes(20, 4)));
    // Flips the lowest bit of one byte in a fresh copy, so such a row differs from good in a
    // single place.
    auto changed = [&](size_t at) {
        std::vector<std::byte> bytes = good;
        bytes[at] ^= std::byte{0x01};
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
    };
    // The rows cut at 16 and 15 bytes sit on both sides of the header's end, and offsets 0, 4 and
    // 8 fall inside the header. Changing the last byte leaves the lengths right, so that row is
    // refused only if the content itself is checked.
    const Case cases[] = {
        {"truncated by one byte", {good.begin(), good.end() - 1}},
        {"one byte too many",
         [&] {
             std::vector<std::byte> bytes = good;
             bytes.push_back(std::byte{0});
             return bytes;
         }()},
        {"header only", {good.begin(), good.begin() + 16}},
        {"shorter than a header", {good.begin(), good.begin() + 15}},
        {"empty", {}},
        {"magic changed", changed(0)},
        {"interface id changed", changed(4)},
        {"length changed", changed(8)},
        {"payload changed", changed(good.size() - 1)},
    };
    Object target = host_.CreateSample(Bytes(5, 5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Deserialize(target, c.bytes), ERR_BAD_PARAMETER);
        EXPECT_EQ(host_.SamplePayload(target), Bytes(5, 5));
    }
}

TEST_F(SerializationTest, SwitchesMakeTheSerializerFail) {
    Object source = host_.CreateSample(Bytes(8, 6));
    const std::vector<std::byte> form = Serialize(source);

    probe_.SetSerializeStatus(ERR_ACCESS_DENIED);
    std::vector<std::byte> buffer(512, SENTINEL);
    uint32_t count = 0xdeadbeef;
    EXPECT_EQ(RootSerializeObject(host_.root(), source, buffer.data(), 512, &count),
              ERR_ACCESS_DENIED);
    EXPECT_EQ(count, 0xdeadbeefu);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), SENTINEL), 512);

    probe_.SetDeserializeStatus(ERR_NO_MEMORY);
    Object target = host_.CreateSample(Bytes(3, 7));
    EXPECT_EQ(Deserialize(target, form), ERR_NO_MEMORY);
    EXPECT_EQ(host_.SamplePayload(target), Bytes(3, 7));
}

TEST_F(SerializationTest, OnlyLiveSamplesAreSerialized) {
    Object text = host_.CreateString(u"abc");
    uint32_t count = 0xdeadbeef;
    std::vector<std::byte> buffer(64);
    EXPECT_LT(RootSerializeObject(host_.root(), text, buffer.data(), 64, &count), 0);
    Object closed = host_.CreateSample(Bytes(4, 8));
    ASSERT_EQ(host_.CloseObject(closed), 0);
    EXPECT_LT(RootSerializeObject(host_.root(), closed, buffer.data(), 64, &count), 0);
    EXPECT_LT(RootSerializeObject(host_.root(), nullptr, buffer.data(), 64, &count), 0);
    EXPECT_EQ(count, 0xdeadbeefu);

    const std::vector<std::byte> form = Serialize(host_.CreateSample(Bytes(4, 9)));
    EXPECT_LT(Deserialize(text, form), 0);
    EXPECT_EQ(host_.StringText(text), u"abc");
}

TEST_F(SerializationTest, ArgumentsOtherThanTheModulesAreRefused) {
    Object source = host_.CreateSample(Bytes(4, 10));
    // Called through the table because RootSerializeObject has no parameters for the third and
    // last arguments. The calls each depart in one point from the pair 0xFFFFFFFF and 3: first 0,
    // then 2, then a sample in place of the root.
    auto serialize =
        TableEntry<SerializeObjectFn>(host_.root()->methods, root_pos::SerializeObject);
    std::vector<std::byte> buffer(64);
    uint32_t count = 0;
    EXPECT_EQ(serialize(host_.root(), source, 0, buffer.data(), 64, &count, 3), ERR_BAD_PARAMETER);
    EXPECT_EQ(serialize(host_.root(), source, 0xFFFFFFFF, buffer.data(), 64, &count, 2),
              ERR_BAD_PARAMETER);
    EXPECT_EQ(serialize(source, source, 0xFFFFFFFF, buffer.data(), 64, &count, 3),
              ERR_BAD_PARAMETER);  // not the root
}

TEST_F(SerializationTest, ResetObjectEmptiesASample) {
    Object sample = host_.CreateSample(Bytes(12, 11));
    // The function comes from the sample's table but is also called with a string below, so it has
    // to check the kind of object it is given.
    auto reset = TableEntry<ResetObjectFn>(sample->methods, serializable_pos::ResetObject);
    EXPECT_EQ(reset(sample), 0);
    EXPECT_TRUE(host_.SamplePayload(sample).empty());
    Object text = host_.CreateString(u"abc");
    EXPECT_LT(reset(text), 0);
}

}  // namespace
