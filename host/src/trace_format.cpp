#include "tessel/trace_format.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "frame/host/object.h"
#include "tessel/status_name.h"

namespace tessel {
namespace {

// None reads a plain int. Int32 has no case of its own in the conversions and takes the same
// default branch.
enum class Length { None, Char, Short, Long, LongLong, Size, Int32 };

// Longer modifiers first: "hh" before "h", "I64" before "I".
struct LengthModifier {
    const char* text;
    Length length;
};
constexpr LengthModifier LENGTH_MODIFIERS[] = {
    {"hh", Length::Char}, {"h", Length::Short},      {"ll", Length::LongLong},
    {"l", Length::Long},  {"I64", Length::LongLong}, {"I32", Length::Int32},
    {"I", Length::Size},  {"j", Length::LongLong},   {"z", Length::Size},
    {"t", Length::Size},
};

struct Directive {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = -1;
    // Negative means not given, which differs from 0: a precision of 0 prints the integer zero as
    // no digits and cuts a string to nothing.
    int precision = -1;
    Length length = Length::None;
};

// Fills with spaces up to the width and never cuts a longer body. Zero filling happens earlier, in
// Integer, so the zero flag has no effect on strings, characters or pointers.
void Pad(std::string& out, std::string_view body, const Directive& directive) {
    size_t width = directive.width > 0 ? static_cast<size_t>(directive.width) : 0;
    size_t fill = width > body.size() ? width - body.size() : 0;
    if (!directive.left) {
        out.append(fill, ' ');
    }
    out.append(body);
    if (directive.left) {
        out.append(fill, ' ');
    }
}

std::string Digits(uint64_t value, unsigned base, bool upper) {
    const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    // The body runs once even for zero, so 0 gives "0" and not an empty string.
    do {
        digits.insert(digits.begin(), symbols[value % base]);
        value /= base;
    } while (value != 0);
    return digits;
}

// One integer conversion with C's rules for precision, prefixes and zero padding.
void Integer(std::string& out, const Directive& directive, char conversion, bool negative,
             uint64_t magnitude) {
    unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    std::string digits = Digits(magnitude, base, conversion == 'X');
    if (directive.precision == 0 && magnitude == 0) {
        digits.clear();
    }
    // Precision is a minimum digit count and leaves the sign out: -42 with %.5d becomes "00042"
    // here and "-00042" at the end.
    if (directive.precision > 0 && digits.size() < static_cast<size_t>(directive.precision)) {
        digits.insert(0, static_cast<size_t>(directive.precision) - digits.size(), '0');
    }
    std::string prefix;
    if (conversion == 'd' || conversion == 'i') {
        prefix = negative ? "-" : directive.plus ? "+" : directive.space ? " " : "";
    } else if (directive.alt && conversion == 'o' && (digits.empty() || digits[0] != '0')) {
        digits.insert(digits.begin(), '0');
    } else if (directive.alt && base == 16 && magnitude != 0) {
        prefix = conversion == 'X' ? "0X" : "0x";
    }
    // Zeros go between prefix and digits, so they are added before the two are joined. For 255
    // with %#06x, prefix and digits take 4 places, two zeros follow and the result is "0x00ff".
    // Left alignment or a given precision turns this off.
    if (directive.zero && !directive.left && directive.precision < 0 && directive.width > 0) {
        size_t body = prefix.size() + digits.size();
        if (body < static_cast<size_t>(directive.width)) {
            digits.insert(0, static_cast<size_t>(directive.width) - body, '0');
        }
    }
    Pad(out, prefix + digits, directive);
}

std::string Narrow(const wchar_t* text, int precision) {
    int length = static_cast<int>(wcslen(text));
    // Precision counts UTF-16 units of the source, not bytes of the UTF-8 result, since the cut
    // comes before the conversion.
    if (precision >= 0 && precision < length) {
        length = precision;
    }
    // WideCharToMultiByte fails on a length of 0, so empty text never reaches it.
    if (length == 0) {
        return {};
    }
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // or written.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

std::string StatusText(Status status) {
    const std::string value = StatusCode(status, HexDigits::Lower);
    std::string_view name = StatusName(status);
    return name.empty() ? "(" + std::string(value) + ")" : std::string(name) + " (" + value + ")";
}

// Reads the flags of the directive at `p` (just past its '%'); returns what follows them.
const char* ReadFlags(const char* p, Directive& directive) {
    for (;; ++p) {
        if (*p == '-') {
            directive.left = true;
        } else if (*p == '+') {
            directive.plus = true;
        } else if (*p == ' ') {
            directive.space = true;
        } else if (*p == '#') {
            directive.alt = true;
        } else if (*p == '0') {
            directive.zero = true;
        } else {
            return p;
        }
    }
}

// Reads the width, digits or '*' (an int argument; a negative one left-justifies).
const char* ReadWidth(const char* p, Directive& directive, va_list& ap) {
    if (*p == '*') {
        directive.width = va_arg(ap, int);
        if (directive.width < 0) {
            directive.left = true;
            directive.width = -directive.width;
        }
        return p + 1;
    }
    for (directive.width = 0; *p >= '0' && *p <= '9'; ++p) {
        directive.width = directive.width * 10 + (*p - '0');
    }
    return p;
}

// Reads the precision after a '.', digits or '*' (an int argument).
const char* ReadPrecision(const char* p, Directive& directive, va_list& ap) {
    if (*p != '.') {
        return p;
    }
    ++p;
    if (*p == '*') {
        directive.precision = va_arg(ap, int);
        return p + 1;
    }
    for (directive.precision = 0; *p >= '0' && *p <= '9'; ++p) {
        directive.precision = directive.precision * 10 + (*p - '0');
    }
    return p;
}

const char* ReadLength(const char* p, Directive& directive) {
    for (const LengthModifier& modifier : LENGTH_MODIFIERS) {
        size_t size = std::strlen(modifier.text);
        if (std::strncmp(p, modifier.text, size) == 0) {
            directive.length = modifier.length;
            return p + size;
        }
    }
    return p;
}

// The argument of a signed conversion, of the size its length modifier gives.
int64_t SignedArgument(Length length, va_list& ap) {
    switch (length) {
        case Length::Char:
            return static_cast<signed char>(va_arg(ap, int));
        case Length::Short:
            return static_cast<short>(va_arg(ap, int));
        case Length::Long:
            return va_arg(ap, long);
        case Length::LongLong:
        case Length::Size:
            return va_arg(ap, long long);
        default:
            return va_arg(ap, int);
    }
}

// The argument of an unsigned conversion, of the size its length modifier gives.
uint64_t UnsignedArgument(Length length, va_list& ap) {
    switch (length) {
        case Length::Char:
            return static_cast<unsigned char>(va_arg(ap, unsigned));
        case Length::Short:
            return static_cast<unsigned short>(va_arg(ap, unsigned));
        case Length::Long:
            return va_arg(ap, unsigned long);
        case Length::LongLong:
        case Length::Size:
            return va_arg(ap, unsigned long long);
        default:
            return va_arg(ap, unsigned);
    }
}

// "%s" of narrow text, "%ls" and "%S" of UTF-16 text; the precision counts characters.
void Text(std::string& out, const Directive& directive, bool wide, va_list& ap) {
    if (wide) {
        const wchar_t* text = va_arg(ap, const wchar_t*);
        Pad(out, text == nullptr ? "(null)" : Narrow(text, directive.precision), directive);
        return;
    }
    const char* text = va_arg(ap, const char*);
    std::string_view body = text == nullptr ? "(null)" : text;
    if (directive.precision >= 0 && body.size() > static_cast<size_t>(directive.precision)) {
        body = body.substr(0, static_cast<size_t>(directive.precision));
    }
    Pad(out, body, directive);
}

// The conversion at `p` of the directive that began at `start`. Returns false where the
// format ends inside the directive (then copied as written).
bool Convert(std::string& out, const char* start, const char* p, const Directive& directive,
             va_list& ap) {
    const char conversion = *p;
    switch (conversion) {
        case 'd':
        case 'i': {
            const int64_t value = SignedArgument(directive.length, ap);
            uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value)
                                           : static_cast<uint64_t>(value);
            Integer(out, directive, conversion, value < 0, magnitude);
            return true;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            Integer(out, directive, conversion, false, UnsignedArgument(directive.length, ap));
            return true;
        case 'c': {
            char c = static_cast<char>(va_arg(ap, int));
            Pad(out, std::string_view(&c, 1), directive);
            return true;
        }
        case 's':
        case 'S':
            Text(out, directive, conversion == 'S' || directive.length == Length::Long, ap);
            return true;
        case 'p': {
            std::string digits = Digits(reinterpret_cast<uintptr_t>(va_arg(ap, void*)), 16, true);
            digits.insert(0, 16 - digits.size(), '0');
            Pad(out, digits, directive);
            return true;
        }
        case '%':
            out.push_back('%');
            return true;
        default:
            // Unknown, "%n" and a '%' at the end: copied as written, no argument taken.
            if (conversion == '\0') {
                out.append(start, p);
                return false;
            }
            out.append(start, p + 1);
            return true;
    }
}

// Formats the directive at `start` (its '%') into `out`; returns where the format goes on
// past it, or null where the format ends inside it.
const char* FormatDirective(std::string& out, const char* start, va_list& ap) {
    Directive directive;
    const char* p = ReadFlags(start + 1, directive);
    p = ReadPrecision(ReadWidth(p, directive, ap), directive, ap);
    if (std::strncmp(p, "terr", 4) == 0) {
        Pad(out, StatusText(static_cast<Status>(va_arg(ap, int))), directive);
        return p + 4;
    }
    p = ReadLength(p, directive);
    return Convert(out, start, p, directive, ap) ? p + 1 : nullptr;
}

}  // namespace

std::string FormatTrace(const char* format, va_list args) {
    std::string out;
    if (format == nullptr) {
        return out;
    }
    va_list ap;
    va_copy(ap, args);
    const char* p = format;
    while (p != nullptr && *p != '\0') {
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        p = FormatDirective(out, p, ap);
    }
    va_end(ap);
    return out;
}

}  // namespace tessel
