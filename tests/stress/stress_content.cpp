/*
 * Makes contents that carry their writer's Stamp and recognises them again. A writer gets bytes, a
 * text or a DWORD from the Stamped functions; a reader hands what it found to StampOf, which picks
 * the decoder by registry type. The decoders of bytes and text form anew what the stamp would have
 * produced and compare, so a change to a layout has to be made on both sides alike.
 */
#include "stress/stress_content.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "stress/stress_config.h"
#include "stress/stress_names.h"

namespace win32_reg::test::stress {

namespace {

constexpr uint8_t MAGIC[4] = {'S', 'T', 'R', '1'};
constexpr size_t HEADER = 12;  // magic, thread, spare byte, payload length (2), sequence (4)
constexpr size_t CHECKSUM = 4;
// The thread lies in bits 24 to 30, right below this mark, and cannot reach it while THREADS is at
// most 128.
constexpr uint32_t DWORD_MARK = 0x80000000u;

uint32_t Fnv32(const uint8_t* bytes, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    return hash;
}

uint32_t Fnv32(std::wstring_view text) {
    return Fnv32(reinterpret_cast<const uint8_t*>(text.data()), text.size() * sizeof(wchar_t));
}

uint8_t PayloadByte(Stamp stamp, size_t i) {
    return static_cast<uint8_t>(stamp.sequence * 31u + static_cast<uint32_t>(stamp.thread) * 7u +
                                static_cast<uint32_t>(i));
}

// "t3-000123 ": who wrote the text.
std::wstring TextHead(Stamp stamp) {
    wchar_t head[32];
    std::swprintf(head, std::size(head), L"t%d-%06u ", stamp.thread, stamp.sequence);
    return head;
}

std::wstring ChecksumText(uint32_t checksum) {
    wchar_t text[16];
    // The result has 10 characters whatever the checksum, which lets StampOfText cut the tail off
    // by its length before it knows the value.
    std::swprintf(text, std::size(text), L" #%08x", checksum);
    return text;
}

bool ValidThread(int thread) {
    return thread >= 0 && thread < THREADS;
}

}  // namespace

// The length field has 16 bits: a payload of 300 is 0x012C, stored as 2C 01, and makes 12 + 300 +
// 4 = 316 bytes. A payload of 65536 or more does not fit the field, and StampOfBytes would not
// recognise the content.
Bytes StampedBytes(Stamp stamp, uint32_t payload) {
    Bytes bytes(MAGIC, MAGIC + 4);
    bytes.push_back(static_cast<uint8_t>(stamp.thread));
    bytes.push_back(0);
    bytes.push_back(static_cast<uint8_t>(payload & 0xFF));
    bytes.push_back(static_cast<uint8_t>(payload >> 8 & 0xFF));
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(stamp.sequence >> shift & 0xFF));
    }
    for (size_t i = 0; i < payload; ++i) {
        bytes.push_back(PayloadByte(stamp, i));
    }
    const uint32_t checksum = Fnv32(bytes.data(), bytes.size());
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(checksum >> shift & 0xFF));
    }
    return bytes;
}

std::wstring StampedText(Stamp stamp, uint32_t length) {
    std::wstring text = TextHead(stamp);
    const std::vector<std::wstring>& texts = TextSet();
    const std::wstring& filler = texts[stamp.sequence % texts.size()];
    // Whole fillers are added, so the text may pass the length: a head of 10 and fillers of 7
    // reach 24 for a length of 20, and the checksum makes it 34. The filler must not be empty, or
    // the loop would not end.
    while (text.size() < length) {
        text += filler;
    }
    return text + ChecksumText(Fnv32(text));
}

uint32_t StampedDword(Stamp stamp) {
    // Thread 3 with sequence 5 gives 0x83000005; sequences 2^24 apart give the same number.
    return DWORD_MARK | static_cast<uint32_t>(stamp.thread) << 24 | (stamp.sequence & 0xFFFFFF);
}

std::optional<Stamp> StampOfBytes(std::span<const uint8_t> bytes) {
    if (bytes.size() < HEADER + CHECKSUM || std::memcmp(bytes.data(), MAGIC, 4) != 0) {
        return std::nullopt;
    }
    const size_t payload = bytes[6] | static_cast<size_t>(bytes[7]) << 8;
    // The length comes from the data itself, so it must agree with the real size before the
    // checksum and the payload are read by it.
    if (bytes.size() != HEADER + payload + CHECKSUM) {
        return std::nullopt;
    }
    Stamp stamp{bytes[4], 0};
    for (int i = 0; i < 4; ++i) {
        stamp.sequence |= static_cast<uint32_t>(bytes[8 + i]) << (8 * i);
    }
    uint32_t checksum = 0;
    for (int i = 0; i < 4; ++i) {
        checksum |= static_cast<uint32_t>(bytes[HEADER + payload + i]) << (8 * i);
    }
    if (!ValidThread(stamp.thread) || bytes[5] != 0 ||
        checksum != Fnv32(bytes.data(), HEADER + payload)) {
        return std::nullopt;
    }
    for (size_t i = 0; i < payload; ++i) {
        if (bytes[HEADER + i] != PayloadByte(stamp, i)) {
            return std::nullopt;
        }
    }
    return stamp;
}

std::optional<Stamp> StampOfText(std::wstring_view text) {
    const size_t tail = ChecksumText(0).size();
    if (text.size() < tail) {
        return std::nullopt;
    }
    const std::wstring_view body = text.substr(0, text.size() - tail);
    Stamp stamp;
    int consumed = 0;
    // swscanf also takes looser spellings, such as "t3-123 ", so the head is formed again from the
    // stamp and compared. At most six digits are read, so a sequence of 1000000 or more is not
    // recognised.
    if (std::swscanf(std::wstring(body).c_str(), L"t%d-%6u %n", &stamp.thread, &stamp.sequence,
                     &consumed) != 2 ||
        !ValidThread(stamp.thread) || body.substr(0, TextHead(stamp).size()) != TextHead(stamp) ||
        text.substr(body.size()) != ChecksumText(Fnv32(body))) {
        return std::nullopt;
    }
    return stamp;
}

std::optional<Stamp> StampOfDword(uint32_t value) {
    const Stamp stamp{static_cast<int>(value >> 24 & 0x7F), value & 0xFFFFFF};
    if ((value & DWORD_MARK) == 0 || !ValidThread(stamp.thread)) {
        return std::nullopt;
    }
    return stamp;
}

std::wstring TextOf(const StoredValue& value) {
    const std::u16string text = TextFromWideBytes(value.bytes);
    return std::wstring(text.begin(), text.end());
}

std::optional<Stamp> StampOf(const StoredValue& value) {
    switch (value.type) {
        case REG_BINARY:
            return StampOfBytes(value.bytes);
        case REG_DWORD: {
            if (value.bytes.size() != 4) {
                return std::nullopt;
            }
            uint32_t dword = 0;
            std::memcpy(&dword, value.bytes.data(), 4);
            return StampOfDword(dword);
        }
        case REG_SZ: {
            // A whole text: its one zero is its last character.
            const std::wstring text = TextOf(value);
            // A text of 5 characters takes 12 bytes. TextOf stops at the first zero, so a zero
            // inside the text, a second one after it or a missing one makes the sizes differ.
            if (value.bytes.size() != 2 * (text.size() + 1)) {
                return std::nullopt;
            }
            return StampOfText(text);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace win32_reg::test::stress
