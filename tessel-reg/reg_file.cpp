// .reg files as reg import reads them: the header as the first line, [KEY] and [-KEY]
// sections, value lines "NAME"=DATA and @=DATA (the default value), "NAME"=- (delete), comment
// lines beginning with ";" or "#" and comments after ";" that follow a value's data, and hex
// data continued after a backslash. Lines end at CRLF, LF or a CR alone. What reg skips as
// malformed (and a header it ignores the rest after) refuses the whole file here. The module
// writes REG_SZ ("text" and hex(1):), REG_DWORD (dword:) and REG_BINARY (hex: and hex(3):, and
// hex(4): of four bytes as REG_DWORD); every other hex(N): is a type it cannot write.
#include <windows.h>

#include <array>

#include "encoding.h"
#include "import_plan.h"
#include "root_path.h"
#include "value_types.h"

namespace tessel_reg {
namespace {

constexpr std::wstring_view BLANKS = L" \t";

std::wstring_view TrimmedLeft(std::wstring_view text) {
    const size_t first = text.find_first_not_of(BLANKS);
    return first == std::wstring_view::npos ? std::wstring_view() : text.substr(first);
}

std::wstring_view Trimmed(std::wstring_view text) {
    text = TrimmedLeft(text);
    return text.substr(0, text.find_last_not_of(BLANKS) + 1);
}

// Data without a comment after it (";" and the rest of the line), as reg reads it; the data of
// dword: and hex: holds no ";" of its own.
std::wstring_view WithoutComment(std::wstring_view data) {
    return Trimmed(data.substr(0, data.find(L';')));
}

// A key path as reg names the key: empty names below the first one dropped ("A\\B" is A\B,
// trailing backslashes name nothing). A backslash right after the hive is kept, for the
// refusal.
std::wstring Collapsed(std::wstring_view path) {
    const size_t hiveEnd = path.find(L'\\');
    if (hiveEnd == std::wstring_view::npos || path.substr(hiveEnd + 1).starts_with(L'\\')) {
        return std::wstring(path);
    }
    return std::wstring(path.substr(0, hiveEnd)) + NonEmptyNames(path.substr(hiveEnd + 1));
}

// The registry type numbers as hex(N) gives them.
std::string RegistryTypeName(uint32_t type) {
    static constexpr std::array<const char*, 12> names = {"REG_NONE",
                                                          "REG_SZ",
                                                          "REG_EXPAND_SZ",
                                                          "REG_BINARY",
                                                          "REG_DWORD",
                                                          "REG_DWORD_BIG_ENDIAN",
                                                          "REG_LINK",
                                                          "REG_MULTI_SZ",
                                                          "REG_RESOURCE_LIST",
                                                          "REG_FULL_RESOURCE_DESCRIPTOR",
                                                          "REG_RESOURCE_REQUIREMENTS_LIST",
                                                          "REG_QWORD"};
    return type < names.size() ? names[type] : "registry type " + std::to_string(type);
}

// 1 to 8 hex digits: the data of dword: and the N of hex(N).
std::optional<uint32_t> HexNumber(std::wstring_view digits) {
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    // An odd count of digits is read as if a 0 led it.
    const std::optional<std::vector<std::byte>> bytes =
        BytesFromHex(std::wstring(digits.size() % 2, L'0') + std::wstring(digits));
    if (!bytes) {
        return std::nullopt;
    }
    uint32_t number = 0;
    for (const std::byte byte : *bytes) {
        number = number << 8 | static_cast<uint32_t>(byte);
    }
    return number;
}

class RegReader {
  public:
    RegReader(std::wstring_view text, const std::string& file,
              const std::optional<PathArgument>& into)
        : text_(text), file_(file), into_(into) {}

    PlanResult Read();

  private:
    // The next line without its line end (CRLF, LF or a CR alone, as reg takes them); false
    // at the end of the text.
    bool NextLine(std::wstring_view& line) {
        if (rest_ >= text_.size()) {
            return false;
        }
        const size_t end = text_.find_first_of(L"\r\n", rest_);
        if (end == std::wstring_view::npos) {
            line = text_.substr(rest_);
            rest_ = text_.size();
        } else {
            line = text_.substr(rest_, end - rest_);
            rest_ = end + (text_.substr(end, 2) == L"\r\n" ? 2 : 1);
        }
        ++line_;
        return true;
    }
    bool Fail(const std::string& message) {
        if (error_.empty()) {
            error_ = file_ + ":" + std::to_string(line_) + ": " + message;
        }
        return false;
    }
    bool ReadKey(std::wstring_view line);
    bool ReadValue(std::wstring_view line);
    bool ReadValueName(std::wstring_view& line, std::wstring& name);
    bool ReadTextData(std::wstring_view data, const std::string& shownName, PlannedValue& value);
    bool ReadDwordData(std::wstring_view data, const std::string& shownName, PlannedValue& value);
    bool ReadHexData(std::wstring_view rest, const std::string& shownName, PlannedValue& value,
                     std::string& unsupported);
    bool TextFromHex(const std::string& shownName, PlannedValue& value);
    bool ReadQuoted(std::wstring_view& text, std::wstring& out, std::string_view what);
    bool ReadHex(std::wstring_view data, std::vector<std::byte>& out);
    std::optional<PathArgument> Redirected(std::wstring_view path);

    std::wstring_view text_;
    const std::string& file_;
    const std::optional<PathArgument>& into_;
    size_t rest_ = 0;
    size_t line_ = 0;
    std::string error_;
    ImportPlan plan_;
    std::optional<std::wstring> top_;  // the first key's path, which --into moves
    bool version4_ = false;            // REGEDIT4: hex(1) text is ANSI, not UTF-16
};

PlanResult RegReader::Read() {
    std::wstring_view line;
    if (!NextLine(line)) {
        line_ = 1;
        Fail("not a .reg file: it is empty");
        return {std::nullopt, error_};
    }
    // The first line, blanks before it aside, and nothing after it: reg ignores what follows
    // other headers ("REGEDIT4 x", "REGEDIT5").
    line = TrimmedLeft(line);
    if (line == L"REGEDIT4") {
        version4_ = true;
    } else if (line != L"Windows Registry Editor Version 5.00") {
        Fail(
            "not a .reg file: the first line is neither \"Windows Registry Editor Version "
            "5.00\" nor \"REGEDIT4\"");
        return {std::nullopt, error_};
    }
    while (NextLine(line)) {
        const std::wstring_view trimmed = TrimmedLeft(line);
        // Comment lines begin with ";" or "#".
        if (trimmed.empty() || trimmed.front() == L';' || trimmed.front() == L'#') {
            continue;
        }
        const bool read = trimmed.front() == L'[' ? ReadKey(trimmed) : ReadValue(trimmed);
        if (!read) {
            return {std::nullopt, error_};
        }
    }
    return {std::move(plan_), {}};
}

bool RegReader::ReadKey(std::wstring_view line) {
    line = Trimmed(line);
    if (!line.ends_with(L']')) {
        return Fail("a key line that does not end with \"]\"");
    }
    std::wstring_view path = line.substr(1, line.size() - 2);
    PlannedKey key;
    if (path.starts_with(L'-')) {
        key.remove = true;
        path.remove_prefix(1);
    }
    // reg names every key of a file from its hive; a leading backslash names none (the command
    // line's rule, HKEY_LOCAL_MACHINE, is not the file's).
    if (path.starts_with(L'\\')) {
        return Fail("the key \"" + Utf8FromWide(path) +
                    "\" begins with a backslash: a key of a .reg file begins with its hive");
    }
    std::optional<PathArgument> redirected = Redirected(Collapsed(path));
    if (!redirected) {
        return false;
    }
    key.path = std::move(*redirected);
    key.place = file_ + ":" + std::to_string(line_);
    plan_.keys.push_back(std::move(key));
    return true;
}

// The key's path, or with --into the path below it that the key has below the file's first key.
std::optional<PathArgument> RegReader::Redirected(std::wstring_view path) {
    std::wstring target(WithoutTrailingBackslash(path));
    if (into_) {
        if (!top_) {
            top_ = target;
        }
        const std::wstring_view top = *top_;
        const std::wstring_view intoPath = WithoutTrailingBackslash(into_->given);
        // In any spelling of the same keys: HKCU beside HKEY_CURRENT_USER, another case.
        if (const std::optional<std::wstring> below = PathBelow(target, top)) {
            target = std::wstring(intoPath) + *below;
        } else {
            Fail("the key \"" + Utf8FromWide(path) + "\" is not below the file's first key \"" +
                 Utf8FromWide(top) + "\", which --into moves");
            return std::nullopt;
        }
    }
    std::string error;
    std::optional<PathArgument> planned = PlannedPath(target, error);
    if (!planned) {
        Fail(error);
    }
    return planned;
}

// A quoted text at the start of `text`, with \\ and \" (and \n, \r as Wine writes them);
// `text` is left after the closing quote.
bool RegReader::ReadQuoted(std::wstring_view& text, std::wstring& out, std::string_view what) {
    out.clear();
    // Starts at 1 because the caller has already seen the opening quote. No further line is read,
    // so a quoted text must close on the line where it begins.
    for (size_t i = 1; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'"') {
            text.remove_prefix(i + 1);
            return true;
        }
        if (c != L'\\') {
            out.push_back(c);
            continue;
        }
        // A backslash as the last character has nothing to escape; leaving the loop reports the
        // missing quote.
        if (++i == text.size()) {
            break;
        }
        switch (text[i]) {
            case L'\\':
            case L'"':
                out.push_back(text[i]);
                break;
            case L'n':
                out.push_back(L'\n');
                break;
            case L'r':
                out.push_back(L'\r');
                break;
            default:
                return Fail("an unknown escape \\" + Utf8FromWide(text.substr(i, 1)) + " in " +
                            std::string(what));
        }
    }
    return Fail(std::string(what) + " without its closing quote");
}

// Bytes of one or two hex digits, separated by commas (blanks may follow a comma); a
// backslash right after the colon or after a comma continues them on the next line that is not
// blank or a ";" comment, which must begin with a byte. The end of the file ends them too. So
// reg reads them; what it would skip is refused.
bool RegReader::ReadHex(std::wstring_view data, std::vector<std::byte>& out) {
    const auto malformed = [this] {
        return Fail("hex data that is not bytes of two hex digits separated by commas");
    };
    std::wstring_view rest = WithoutComment(data);
    bool afterComma = true;  // or right after the colon
    bool continued = false;  // at the start of a continuation line
    for (;;) {
        rest = TrimmedLeft(rest);
        if (rest.empty()) {
            return true;
        }
        if (rest.front() == L'\\' && !continued) {
            if (!afterComma || !TrimmedLeft(rest.substr(1)).empty()) {
                return malformed();
            }
            std::wstring_view next;
            do {
                if (!NextLine(next)) {
                    return true;
                }
                next = TrimmedLeft(next);
            } while (next.empty() || next.front() == L';');
            rest = WithoutComment(next);
            continued = true;
            continue;
        }
        continued = false;
        if (HexDigit(rest.front()) < 0) {
            return malformed();
        }
        int value = HexDigit(rest.front());
        size_t digits = 1;
        if (rest.size() > 1 && HexDigit(rest[1]) >= 0) {
            value = value * 16 + HexDigit(rest[1]);
            digits = 2;
        }
        out.push_back(static_cast<std::byte>(value));
        rest.remove_prefix(digits);
        if (rest.empty()) {
            return true;
        }
        if (rest.front() != L',') {
            return malformed();
        }
        rest.remove_prefix(1);
        afterComma = true;
    }
}

// "NAME" or @ and the "=" after it; `line` is left at the data.
bool RegReader::ReadValueName(std::wstring_view& line, std::wstring& name) {
    if (line.front() == L'@') {
        line.remove_prefix(1);
    } else if (line.front() == L'"') {
        if (!ReadQuoted(line, name, "a value name")) {
            return false;
        }
    } else {
        return Fail("neither a key nor a value line");
    }
    line = TrimmedLeft(line);
    if (!line.starts_with(L'=')) {
        return Fail("a value name without \"=\"");
    }
    line = TrimmedLeft(line.substr(1));
    return true;
}

// "text", and nothing but a comment after it.
bool RegReader::ReadTextData(std::wstring_view data, const std::string& shownName,
                             PlannedValue& value) {
    value.kind = PlannedValue::Kind::Text;
    if (!ReadQuoted(data, value.text, "a text")) {
        return false;
    }
    if (const std::wstring_view after = Trimmed(data); !after.empty() && after.front() != L';') {
        return Fail("something after the text of " + shownName);
    }
    std::string error;
    return CheckText(value.text, shownName, error) || Fail(error);
}

// The data after "dword:".
bool RegReader::ReadDwordData(std::wstring_view data, const std::string& shownName,
                              PlannedValue& value) {
    const std::optional<uint32_t> number = HexNumber(WithoutComment(data));
    if (!number) {
        return Fail("dword data of " + shownName + " that is not 1 to 8 hex digits");
    }
    value.kind = PlannedValue::Kind::Dword;
    value.number = *number;
    return true;
}

// The data after "hex": "(N)" or nothing, ":" and the bytes. A type the module cannot write
// leaves its name in `unsupported`, "hex(N) (REG_...)".
bool RegReader::ReadHexData(std::wstring_view rest, const std::string& shownName,
                            PlannedValue& value, std::string& unsupported) {
    uint32_t type = REG_BINARY;
    std::string typeText = "hex";
    if (rest.starts_with(L'(')) {
        const size_t close = rest.find(L')');
        const std::wstring_view digits =
            close == std::wstring_view::npos ? std::wstring_view() : rest.substr(1, close - 1);
        const std::optional<uint32_t> number = HexNumber(digits);
        if (!number) {
            return Fail("a hex(N) type of " + shownName + " that is not a hex number");
        }
        type = *number;
        typeText = "hex(" + Utf8FromWide(digits) + ")";
        rest.remove_prefix(close + 1);
    }
    if (!rest.starts_with(L':')) {
        return Fail("hex data of " + shownName + " without \":\"");
    }
    if (!ReadHex(rest.substr(1), value.bytes)) {
        return false;
    }
    if (type == REG_BINARY) {
        value.kind = PlannedValue::Kind::Binary;
    } else if (type == REG_SZ) {
        return TextFromHex(shownName, value);
    } else if (type == REG_DWORD && value.bytes.size() == 4) {
        value.kind = PlannedValue::Kind::Dword;
        for (size_t i = 4; i-- > 0;) {
            value.number = value.number << 8 | static_cast<uint32_t>(value.bytes[i]);
        }
    } else {
        unsupported = typeText + " (" + RegistryTypeName(type) + ")";
    }
    return true;
}

// REG_SZ in hex, with its terminating zero, which the module writes itself: UTF-16, or in a
// REGEDIT4 file text of the ANSI code page it was written in.
bool RegReader::TextFromHex(const std::string& shownName, PlannedValue& value) {
    value.kind = PlannedValue::Kind::Text;
    if (version4_) {
        std::optional<std::wstring> text =
            WideFromCodePage(SystemAnsiCodePage(),
                             std::string_view(reinterpret_cast<const char*>(value.bytes.data()),
                                              value.bytes.size()));
        if (!text) {
            return Fail("hex(1) data of " + shownName + " that is no text of the ANSI code page " +
                        std::to_string(SystemAnsiCodePage()));
        }
        value.text = std::move(*text);
    } else if (value.bytes.size() % 2 != 0) {
        return Fail("hex(1) data of " + shownName + " of an odd number of bytes");
    } else {
        for (size_t i = 0; i < value.bytes.size(); i += 2) {
            value.text.push_back(
                static_cast<wchar_t>(static_cast<unsigned>(value.bytes[i]) |
                                     static_cast<unsigned>(value.bytes[i + 1]) << 8));
        }
    }
    value.bytes.clear();
    if (!value.text.empty() && value.text.back() == L'\0') {
        value.text.pop_back();
    }
    std::string error;
    return CheckText(value.text, shownName, error) || Fail(error);
}

bool RegReader::ReadValue(std::wstring_view line) {
    if (plan_.keys.empty()) {
        return Fail("a value before the first key");
    }
    const size_t valueLine = line_;  // where the value begins, when its data goes on
    PlannedKey& key = plan_.keys.back();
    if (key.remove) {
        return Fail("a value of a key that the file deletes");
    }
    std::wstring name;
    if (!ReadValueName(line, name)) {
        return false;
    }
    PlannedValue value;
    std::string error;
    if (!TakeValueName(name, value, error)) {
        return Fail(error);
    }
    const std::string shownName = name.empty() ? "@" : "\"" + Utf8FromWide(name) + "\"";
    std::string unsupported;
    if (line.starts_with(L'"')) {
        if (!ReadTextData(line, shownName, value)) {
            return false;
        }
    } else if (WithoutComment(line) == L"-") {
        value.kind = PlannedValue::Kind::Delete;
    } else if (line.starts_with(L"dword:")) {
        if (!ReadDwordData(line.substr(6), shownName, value)) {
            return false;
        }
    } else if (line.starts_with(L"hex")) {
        if (!ReadHexData(line.substr(3), shownName, value, unsupported)) {
            return false;
        }
    } else {
        return Fail("value data of " + shownName +
                    " that is neither \"text\", dword:, hex: nor hex(N):");
    }
    if (!unsupported.empty()) {
        plan_.unsupported.push_back({file_ + ":" + std::to_string(valueLine),
                                     Utf8FromWide(key.path.given), Utf8FromWide(name),
                                     unsupported});
        return true;
    }
    key.values.push_back(std::move(value));
    return true;
}

}  // namespace

// Without into the keys keep the paths that the file gives them.
PlanResult PlanRegFile(std::wstring_view text, const std::string& file,
                       const std::optional<PathArgument>& into) {
    return RegReader(text, file, into).Read();
}

}  // namespace tessel_reg
