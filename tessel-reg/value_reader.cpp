#include "value_reader.h"

#include "encoding.h"
#include "frame/status.h"
#include "registry/interface.h"

namespace tessel_reg {

namespace vt = win32_reg::value_type;

ReadShown ReadForListing(const tessel::reg::Key& key, const std::string& name,
                         bool emptyNameAnyType) {
    ReadShown out;
    const bool byTextId = name.empty() && !emptyNameAnyType;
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
    tessel::reg::Result<tessel::reg::Value> wide = key.Read(name, vt::WideText);
    if (wide) {
        out.value = ShowValue(Utf8FromAnsi(name), wide->typeId, wide->size, wide->bytes);
    } else if (byTextId && wide.status() == win32_reg::ERR_TYPE_MISMATCH) {
        // Read through the text id, a type without a host id keeps that id: it is what a raw
        // read reports as id 1.
        out.value = ShowOther(Utf8FromAnsi(name), raw->size, raw->bytes);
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
        if (!wide && wide.status() != win32_reg::ERR_TYPE_MISMATCH) {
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
