#include "reg_file_writer.h"

#include <windows.h>

#include <optional>
#include <span>

#include "encoding.h"
#include "output.h"
#include "value_types.h"
#include "tessel/reg.h"

namespace tessel_reg {
namespace {

namespace vt = tessel::reg::value_type;

// Hex data goes on a next line, after a backslash, once its line has reached this length.
constexpr size_t HEX_LINE_LENGTH = 77;
constexpr std::wstring_view LINE_END = L"\r\n";

// A name or text between quotes: backslash, quote and the line end characters escaped.
std::wstring Quoted(std::wstring_view text) {
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        switch (c) {
            case L'\\':
                out += L"\\\\";
                break;
            case L'"':
                out += L"\\\"";
                break;
            case L'\n':
                out += L"\\n";
                break;
            case L'\r':
                out += L"\\r";
                break;
            default:
                out += c;
        }
    }
    return out + L"\"";
}

// The text of UTF-16 bytes when they are exactly one text and its terminating zero.
std::optional<std::wstring> WholeText(std::span<const std::byte> bytes) {
    if (bytes.size() < 2 || bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    std::wstring text = WideUpToZero(bytes);
    if ((text.size() + 1) * 2 != bytes.size()) {
        return std::nullopt;
    }
    return text;
}

// hex: or hex(N): and the bytes, continued on further lines as reg export breaks them.
void AppendHex(std::wstring& out, size_t lineLength, uint32_t registryType,
               std::span<const std::byte> bytes) {
    static constexpr wchar_t digits[] = L"0123456789abcdef";
    std::wstring type = L"hex:";
    if (registryType != REG_BINARY) {
        wchar_t buffer[16];
        swprintf(buffer, std::size(buffer), L"hex(%x):", registryType);
        type = buffer;
    }
    out += type;
    lineLength += type.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned>(bytes[i]);
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
        if (i + 1 == bytes.size()) {
            break;
        }
        out += L',';
        lineLength += 3;
        if (lineLength >= HEX_LINE_LENGTH) {
            out += L"\\\r\n  ";
            lineLength = 2;
        }
    }
}

class Writer {
  public:
    RegFileText Write(std::wstring_view top, const Listing& listing) {
        file_.text = L"Windows Registry Editor Version 5.00";
        file_.text += LINE_END;
        Key(std::wstring(top), listing);
        file_.text += LINE_END;
        return std::move(file_);
    }

  private:
    void Key(const std::wstring& path, const Listing& listing) {
        if (listing.failure && listing.values.empty() && listing.keys.empty()) {
            return;  // said on stderr by the listing
        }
        ++file_.keys;
        file_.text += LINE_END;
        file_.text += L"[" + path + L"]";
        file_.text += LINE_END;
        for (const ListedValue& listed : listing.values) {
            if (!listed.failure) {
                Value(path, listed.value);
            }
        }
        for (const SubKey& sub : listing.keys) {
            if (sub.contents) {
                Key(path + L"\\" + WideFromUtf8(sub.name), *sub.contents);
            }
        }
    }

    void Value(const std::wstring& path, const ShownValue& value) {
        const std::wstring name =
            value.name.empty() ? std::wstring(L"@=") : Quoted(WideFromUtf8(value.name)) + L"=";
        // The listing's own hex digits of what the read gave.
        const std::vector<std::byte> bytes =
            BytesFromHex(value.bytes).value_or(std::vector<std::byte>());
        std::wstring line = name;
        if (value.other) {
            LeaveOut(path, value,
                     "of a type the module does not name, which a .reg file cannot be told");
            return;
        }
        switch (value.typeId) {
            case vt::WideText:  // the listing reads every text wide, with all its bytes
                if (std::optional<std::wstring> text = WholeText(bytes)) {
                    line += Quoted(*text);
                } else {
                    AppendHex(line, name.size(), REG_SZ, bytes);
                }
                break;
            case vt::U32:
                if (bytes.size() == 4) {
                    wchar_t buffer[16];
                    swprintf(buffer, std::size(buffer), L"dword:%08x",
                             static_cast<unsigned>(value.number));
                    line += buffer;
                } else {
                    AppendHex(line, name.size(), REG_DWORD, bytes);
                }
                break;
            case vt::U64:
                AppendHex(line, name.size(), REG_QWORD, bytes);
                break;
            case vt::Bytes:
                AppendHex(line, name.size(), REG_BINARY, bytes);
                break;
            default:
                LeaveOut(path, value, "of " + TypeName(value.typeId) + ", no registry type");
                return;
        }
        ++file_.values;
        file_.text += line;
        file_.text += LINE_END;
    }

    void LeaveOut(const std::wstring& path, const ShownValue& value, std::string reason) {
        file_.leftOut.push_back(
            {Utf8FromWide(path) + "\\" + NameOrDefault(value.name), std::move(reason)});
    }

    RegFileText file_;
};

}  // namespace

RegFileText RegFileOf(std::wstring_view top, const Listing& listing) {
    return Writer().Write(top, listing);
}

}  // namespace tessel_reg
