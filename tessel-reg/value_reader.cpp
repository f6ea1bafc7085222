#include "value_reader.h"

#include <windows.h>

#include <span>
#include <vector>

#include "encoding.h"
#include "tessel/reg.h"

namespace tessel_reg {

namespace vt = tessel::reg::value_type;

namespace {

// The raw text as the wide read would give it, when the raw read is known to be exact: the
// ANSI code page is UTF-8 and the bytes are one text and its terminating zero.
std::optional<std::vector<std::byte>> AsWide(std::span<const std::byte> raw) {
    if (GetACP() != CP_UTF8 || raw.empty() || raw.back() != std::byte{0}) {
        return std::nullopt;
    }
    const std::string_view text = AnsiUpToZero(raw);
    if (text.size() + 1 != raw.size()) {
        return std::nullopt;
    }
    const std::optional<std::wstring> wide = WideFromCodePage(CP_UTF8, text);
    if (!wide) {
        return std::nullopt;
    }
    return Utf16LeBytes(*wide + L'\0');
}

}  // namespace

ReadShown ReadForListing(const tessel::reg::Key& key, const std::string& name,
                         bool emptyNameAnyType, bool exactBytes) {
    ReadShown out;
    const bool byTextId = name.empty() && !emptyNameAnyType;
    if (byTextId) {
        // The default value through the text ids: the wide read gives text exactly, and
        // refuses every other type, which the raw read then tells.
        tessel::reg::Result<tessel::reg::Value> wide = key.Read(name, vt::WideText);
        if (wide) {
            out.value = ShowValue(Utf8FromAnsi(name), wide->typeId, wide->size, wide->bytes);
            return out;
        }
        if (wide.status() != tessel::reg::ERR_TYPE_MISMATCH) {
            out.failure = wide.error();
            return out;
        }
    }
    tessel::reg::Result<tessel::reg::Value> raw =
        key.Read(name, byTextId ? vt::AnsiText : vt::Default);
    if (!raw) {
        out.failure = raw.error();
        return out;
    }
    if (raw->typeId == vt::Default) {
        // Id 1 comes back only for a type the module names none for.
        out.value = ShowOther(Utf8FromAnsi(name), raw->size, raw->bytes);
        return out;
    }
    if (raw->typeId != vt::AnsiText) {
        out.value = ShowValue(Utf8FromAnsi(name), raw->typeId, raw->size, raw->bytes);
        return out;
    }
    if (byTextId) {
        // Read through the text id, a type without a host id keeps that id: it is what a raw
        // read reports as id 1.
        out.value = ShowOther(Utf8FromAnsi(name), raw->size, raw->bytes);
        return out;
    }
    if (!exactBytes) {
        if (std::optional<std::vector<std::byte>> wide = AsWide(raw->bytes)) {
            out.value = ShowValue(Utf8FromAnsi(name), vt::WideText,
                                  static_cast<uint32_t>(wide->size()), *wide);
            return out;
        }
    }
    tessel::reg::Result<tessel::reg::Value> wide = key.Read(name, vt::WideText);
    if (wide) {
        out.value = ShowValue(Utf8FromAnsi(name), wide->typeId, wide->size, wide->bytes);
    } else {
        out.failure = wide.error();
    }
    return out;
}

tessel::reg::Result<bool> IsOtherType(const tessel::reg::Key& key, const std::string& name,
                                      bool emptyNameAnyType) {
    if (name.empty() && !emptyNameAnyType) {
        // Only text ids read the default value here; the wide read takes text types alone.
        tessel::reg::Result<tessel::reg::Value> wide = key.Read(name, vt::WideText);
        if (!wide && wide.status() != tessel::reg::ERR_TYPE_MISMATCH) {
            return wide.error();
        }
        return !wide;
    }
    tessel::reg::Result<tessel::reg::Value> raw = key.Read(name, vt::Default);
    if (!raw) {
        return raw.error();
    }
    return raw->typeId == vt::Default;
}

}  // namespace tessel_reg
