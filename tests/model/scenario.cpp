#include "model/scenario.h"

#include <cstdio>
#include <random>

#include "support/wide_names.h"

namespace win32_reg::test::model {

namespace {

using Random = std::mt19937_64;

// The pieces names and texts are made of.
const std::wstring ASCII = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Holds no backslash, which would split a key name into two levels. The space can also land at the
// start or end of a name.
const std::wstring PUNCTUATION = L" .-_!#$%&'()+,;=@[]^`{}~";
const std::wstring IN_1252 = L"\u00e9\u00df\u00fc\u00c4\u20ac\u0178\u0153";  // éßüÄ€Ÿœ
// 日本ŁźőЖ and ソ, whose second byte in code page 932 is a backslash
const std::wstring BEYOND_1252 = L"\u65e5\u672c\u0141\u017a\u0151\u0416\u30bd";
// Adds 2 to size() where wchar_t has 16 bits, as on Windows, so Text must check that both units
// fit.
const std::wstring SMILE = L"\U0001F600";  // beyond the basic plane: two UTF-16 units

// Gives 0 to n - 1; n must not be 0, since the remainder would be undefined. The plain remainder
// gives the same numbers with every standard library, which std::uniform_int_distribution does not
// promise, so a seed can be replayed.
uint32_t Below(Random& random, uint32_t n) {
    return static_cast<uint32_t>(random() % n);
}

// Uses up one draw whatever the answer: with percent 15, the remainders 0 to 14 give true.
bool Chance(Random& random, uint32_t percent) {
    return Below(random, 100) < percent;
}

// Returns exactly `length` UTF-16 units, counting a surrogate pair as two. About 55% of the picks
// are ASCII letters or digits, 20% punctuation and 15% from IN_1252. Without beyond1252, IN_1252
// takes the remaining 10% as well.
std::wstring Text(Random& random, size_t length, bool beyond1252) {
    std::wstring text;
    while (text.size() < length) {
        const uint32_t pick = Below(random, 100);
        if (pick < 55) {
            text += ASCII[Below(random, static_cast<uint32_t>(ASCII.size()))];
        } else if (pick < 75) {
            text += PUNCTUATION[Below(random, static_cast<uint32_t>(PUNCTUATION.size()))];
        } else if (pick < 90 || !beyond1252) {
            // The order of this test matters: a pick of 95 reaches the next branch only when
            // beyond1252 is set.
            text += IN_1252[Below(random, static_cast<uint32_t>(IN_1252.size()))];
        } else if (pick < 97 || text.size() + 2 > length) {
            // Also takes the picks from 97 up when a single unit is left. At size 9 of 10, 9 + 2
            // is over 10, so a pair would overrun the length.
            text += BEYOND_1252[Below(random, static_cast<uint32_t>(BEYOND_1252.size()))];
        } else {
            text += SMILE;
        }
    }
    return text;
}

// Up to 255 characters, the most a key name holds. In a multi-byte code page a name's ANSI
// form may take more bytes than characters, and the module's enumerators hold 259 bytes of a
// name: there names stay within 86 characters, which no code page makes longer.
size_t NameLength(Random& random) {
    // Treats any code page other than 1252 as multi-byte. The lengths, and with them all later
    // draws, therefore depend on the machine's code page: a seed replays the same scenario only
    // under the same one.
    const bool multiByte = GetACP() != 1252;
    const uint32_t pick = Below(random, 100);
    if (pick < 75) {
        return 1 + Below(random, 12);
    }
    if (pick < 95) {
        return 13 + Below(random, 50);
    }
    // The upper ends are 70 + 16 = 86 and 200 + 55 = 255. At three bytes a character, 86
    // characters take 258 bytes, one less than the 259 the enumerators hold.
    return multiByte ? 70 + Below(random, 17) : 200 + Below(random, 56);
}

Bytes RandomBytes(Random& random, size_t count) {
    Bytes bytes(count);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

// Mostly small sizes: 10% are empty and 60% have 1 to 32 bytes. Then come 250 to 309 bytes, on
// both sides of 256, and now and then 4 KiB or 64 KiB.
size_t DataSize(Random& random) {
    const uint32_t pick = Below(random, 100);
    if (pick < 10) {
        return 0;
    }
    if (pick < 70) {
        return 1 + Below(random, 32);
    }
    if (pick < 90) {
        return 250 + Below(random, 60);
    }
    if (pick < 98) {
        return 4096;
    }
    return 65536;
}

// Counts UTF-16 units without the closing zero. Length 0 is possible, and gives a text that is
// only its zero, unlike the value of 0 bytes that RandomValue makes.
size_t TextLength(Random& random) {
    const uint32_t pick = Below(random, 100);
    if (pick < 85) {
        return Below(random, 40);
    }
    if (pick < 97) {
        return 200 + Below(random, 200);
    }
    return 32767;  // 64 KiB of UTF-16 with its zero
}

// Makes a stored value whose size fits its type: numbers get their full 4 or 8 bytes, while binary
// and untyped data may be empty. Types are weighted by cumulative bounds, so 30% are text, 7%
// string lists, and 20% each binary and REG_DWORD.
StoredValue RandomValue(Random& random) {
    StoredValue value;
    const uint32_t pick = Below(random, 100);
    if (pick < 30) {
        value.type = Chance(random, 80) ? REG_SZ : REG_EXPAND_SZ;
        if (Chance(random, 10)) {
            return value;  // text of 0 bytes
        }
        const std::wstring text = Text(random, TextLength(random), true);
        // Copies unit by unit, which keeps surrogate pairs whole only because wchar_t is 16 bits
        // wide on Windows.
        value.bytes = WideBytes(std::u16string(text.begin(), text.end()));
    } else if (pick < 37) {
        value.type = REG_MULTI_SZ;
        std::u16string list;
        // Each string has at least one character, because an empty one would end a REG_MULTI_SZ
        // list early. Each brings its own zero here, and the zero that WideBytes adds closes the
        // list.
        for (uint32_t i = 0, n = 1 + Below(random, 3); i < n; ++i) {
            const std::wstring text = Text(random, 1 + Below(random, 10), true);
            list += std::u16string(text.begin(), text.end()) + u'\0';
        }
        value.bytes = WideBytes(list);
    } else if (pick < 57) {
        value.type = REG_BINARY;
        value.bytes = RandomBytes(random, DataSize(random));
    } else if (pick < 77) {
        value.type = REG_DWORD;
        value.bytes = RandomBytes(random, 4);
    } else if (pick < 87) {
        value.type = REG_QWORD;
        value.bytes = RandomBytes(random, 8);
    } else if (pick < 95) {
        value.type = REG_NONE;
        value.bytes = RandomBytes(random, Below(random, 17));
    } else {
        value.type = REG_DWORD_BIG_ENDIAN;
        value.bytes = RandomBytes(random, 4);
    }
    return value;
}

class Generator {
  public:
    explicit Generator(uint64_t seed) : random_(seed) {}

    void Trees(Scenario& scenario) {
        for (int object = 0; object < 2; ++object) {
            KeyPath area{AreaName(object)};
            // The empty path stands for the area itself, so each list has at least one entry to
            // pick from.
            paths_[object].push_back({});
            AddKey(scenario, area, object == 0 ? 3 : 2);
        }
    }

    void Objects(Scenario& scenario) {
        for (int object = 0; object < 2; ++object) {
            ObjectSetup& setup = scenario.objects[object];
            setup.writable = Chance(random_, object == 0 ? 75 : 85);
            setup.cleanOnReady = setup.writable && Chance(random_, 8);
            setup.emptyNameAnyType = Chance(random_, 30);
        }
        scenario.emptyTokenName = Chance(random_, 10);
    }

    Call NextCall() {
        Call call;
        call.object = Chance(random_, 75) ? 0 : 1;
        call.slot = Chance(random_, 50) ? ROOT_SLOT : static_cast<int>(Below(random_, SLOTS));
        call.index = Index();
        const uint32_t pick = Below(random_, 1030);
        call.flag = 0;
        struct Weight {
            Op op;
            uint32_t upTo;
        };
        static const Weight weights[] = {
            {Op::OpenKey, 110},
            {Op::OpenKeyByIndex, 140},
            {Op::CloseKey, 190},
            {Op::GetKeyName, 205},
            {Op::GetKeyNameByIndex, 250},
            {Op::GetValueNameByIndex, 295},
            {Op::GetKeyCount, 310},
            {Op::GetValueCount, 325},
            {Op::GetValue, 475},
            {Op::GetValueByIndex, 545},
            {Op::SetValue, 695},
            {Op::SetValueByIndex, 725},
            {Op::DeleteKey, 760},
            {Op::DeleteKeyByIndex, 780},
            {Op::DeleteValue, 815},
            {Op::DeleteValueByIndex, 840},
            {Op::Clean, 850},
            {Op::CopyKey, 900},
            {Op::CopyKeyByName, 925},
            {Op::SetReadOnly, 940},
            {Op::SetEmptyNameAnyType, 960},
            {Op::SetView, 970},
            {Op::SetRootStr, 985},
            {Op::SetRootKey, 992},
            {Op::ReadProperties, 997},
            {Op::Reserved, 1000},
            {Op::DeleteInView, 1008},
            {Op::DeleteBackslash, 1015},
            {Op::SetRootBackslashes, 1020},
            {Op::HiveRoot, 1024},
            {Op::ReadyAgain, 1030},
        };
        for (const Weight& weight : weights) {
            if (pick < weight.upTo) {
                call.op = weight.op;
                break;
            }
        }
        switch (call.op) {
            case Op::OpenKey:
                call.target = static_cast<int>(Below(random_, SLOTS));
                call.flag = Chance(random_, 60) ? 1 : 0;
                call.name = KeyName(call.object, call.flag != 0);
                break;
            case Op::OpenKeyByIndex:
                call.target = static_cast<int>(Below(random_, SLOTS));
                call.flag = call.slot != ROOT_SLOT && Chance(random_, 30) ? 1 : 0;
                break;
            case Op::GetKeyName:
            case Op::GetKeyNameByIndex:
            case Op::GetValueNameByIndex:
                NameBuffer(call);
                break;
            case Op::GetValue:
                ValueName(call);
                [[fallthrough]];
            case Op::GetValueByIndex:
                ReadTarget(call);
                break;
            case Op::SetValue:
                ValueName(call);
                WriteData(call);
                break;
            case Op::SetValueByIndex:
                WriteData(call);
                call.flag = Chance(random_, 40) ? 1 : 0;
                break;
            case Op::DeleteKey:
                call.name = KeyName(call.object, false);
                break;
            case Op::DeleteValue:
                ValueName(call);
                break;
            case Op::CopyKey:
                call.target =
                    Chance(random_, 70) ? ROOT_SLOT : static_cast<int>(Below(random_, SLOTS));
                break;
            case Op::CopyKeyByName:
                call.name = KeyName(call.object, false);
                break;
            case Op::SetReadOnly:
            case Op::SetEmptyNameAnyType:
                call.flag = Chance(random_, 50) ? 1 : 0;
                break;
            case Op::SetView:
                call.flag = Below(random_, 4) << 8;  // 0, 0x100, 0x200 or both
                break;
            case Op::SetRootKey:
                call.slot = static_cast<int>(Below(random_, SLOTS));
                call.flag = 1;
                break;
            case Op::SetRootStr: {
                const auto& paths = paths_[call.object];
                const KeyPath& path = paths[Below(random_, static_cast<uint32_t>(paths.size()))];
                call.name = BestFitAnsi(AreaName(call.object));
                for (const std::wstring& name : path) {
                    call.name += "\\" + BestFitAnsi(name);
                }
                call.flag = 1;
                break;
            }
            case Op::DeleteInView:
                call.flag = Below(random_, 4) << 8;
                call.name = PoolName(keyNames_);
                break;
            case Op::DeleteBackslash: {
                call.flag = Below(random_, 4);
                const uint32_t form = Below(random_, 3);
                call.name = form == 0 ? "\\" : form == 1 ? "\\\\" : "\\" + PoolName(keyNames_);
                break;
            }
            case Op::SetRootBackslashes: {
                static const char* const hives[] = {
                    "hkcr", "HKEY_CLASSES_ROOT", "hklm", "hkcu", "hku", ""};
                call.flag = Below(random_, 2);
                call.name = hives[Below(random_, 6)];
                call.name += std::string(1 + Below(random_, 4), '\\');
                break;
            }
            case Op::HiveRoot:
                call.flag = Below(random_, 5);
                call.index = Below(random_, 2);
                break;
            default:
                break;
        }
        return call;
    }

  private:
    // Adds a key and then, by recursion, those below it. The key is pushed before its subkeys, so
    // a parent stands before its children in scenario.keys. Each key gets up to three newly drawn
    // subkeys until levelsBelow reaches 0.
    void AddKey(Scenario& scenario, const KeyPath& path, int levelsBelow) {
        InitialKey key{path, {}};
        if (Chance(random_, 15)) {
            key.values.emplace_back(L"", RandomValue(random_));
        }
        for (uint32_t i = 0, n = Below(random_, 5); i < n; ++i) {
            // Drawn in its own statement: two draws among the arguments of one call could run in
            // either order, and a seed would then not fix the result.
            const std::wstring name = FreshName(valueNames_, key.values);
            key.values.emplace_back(name, RandomValue(random_));
        }
        scenario.keys.push_back(key);
        if (levelsBelow == 0) {
            return;
        }
        std::vector<std::wstring> taken;
        for (uint32_t i = 0, n = Below(random_, 4); i < n; ++i) {
            std::wstring name = NewName();
            // A clash is skipped rather than drawn again, so a key may get fewer subkeys than n.
            // Two names that SameName holds equal would be one key to the registry.
            if (Taken(taken, name)) {
                continue;
            }
            taken.push_back(name);
            KeyPath sub = path;
            sub.push_back(name);
            keyNames_.push_back(name);
            // Stores the path without its area and finds the list by the area's name, so
            // AreaName(0) has to stay "A".
            paths_[path[0] == L"A" ? 0 : 1].push_back(KeyPath(sub.begin() + 1, sub.end()));
            AddKey(scenario, sub, levelsBelow - 1);
            // Now and then its twin: the name its best fit gives, where that is another name.
            const std::wstring twin = WideFromAnsi(BestFitAnsi(name));
            // In code page 1252, Ł has the best fit L, so the twin of aŁb is aLb, and an ANSI name
            // reaches the twin instead of the original. The name itself is already in `taken`, so
            // a twin that differs only in case is left out too. Twins get no subkeys and no entry
            // in paths_.
            if (twin != name && !Taken(taken, twin) && Chance(random_, 50)) {
                taken.push_back(twin);
                KeyPath twinPath = path;
                twinPath.push_back(twin);
                keyNames_.push_back(twin);
                AddKey(scenario, twinPath, 0);
            }
        }
    }

    static bool Taken(const std::vector<std::wstring>& names, const std::wstring& name) {
        for (const std::wstring& other : names) {
            if (SameName(other, name)) {
                return true;
            }
        }
        return false;
    }

    std::wstring NewName() { return Text(random_, NameLength(random_), true); }

    // Draws until the name differs from all the key's values, then adds it to the pool for later
    // calls. The unnamed value cannot clash, since a new name has at least one character.
    std::wstring FreshName(std::vector<std::wstring>& pool,
                           const std::vector<std::pair<std::wstring, StoredValue>>& values) {
        for (;;) {
            std::wstring name = NewName();
            bool taken = false;
            for (const auto& entry : values) {
                taken = taken || SameName(entry.first, name);
            }
            if (!taken) {
                pool.push_back(name);
                return name;
            }
        }
    }

    // Small indexes are the most likely to hit an entry: 60% are 0 to 3 and 37% are 0 to 13, often
    // past the end. The last 3% are the largest 32-bit value, which no list reaches.
    uint32_t Index() {
        const uint32_t pick = Below(random_, 100);
        if (pick < 60) {
            return Below(random_, 4);
        }
        if (pick < 97) {
            return Below(random_, 14);
        }
        return 0xFFFFFFFFu;
    }

    // A name from the pool (as its best fit, now and then in another case), or a new one.
    std::string PoolName(std::vector<std::wstring>& pool) {
        // An empty pool must take this branch, as Below cannot pick from 0 names. The new name
        // stays in the pool, so a later call can find what this one creates.
        if (pool.empty() || Chance(random_, 20)) {
            pool.push_back(NewName());
            return BestFitAnsi(pool.back());
        }
        std::wstring name = pool[Below(random_, static_cast<uint32_t>(pool.size()))];
        if (Chance(random_, 15)) {
            // Swaps the case of ASCII letters only, so aB9é becomes Ab9é. Registry names ignore
            // case, so the result still means the same key or value.
            for (wchar_t& c : name) {
                if (c >= L'a' && c <= L'z') {
                    c = static_cast<wchar_t>(c - L'a' + L'A');
                } else if (c >= L'A' && c <= L'Z') {
                    c = static_cast<wchar_t>(c - L'A' + L'a');
                }
            }
        }
        return BestFitAnsi(name);
    }

    std::string KeyName(int object, bool creating) {
        std::string name = PoolName(keyNames_);
        if (creating && Chance(random_, 15)) {
            name += "\\" + PoolName(keyNames_);  // two levels at once
        }
        // Applied last, so it can also replace a two-level name; the draws for the discarded name
        // have been used up all the same.
        if (Chance(random_, 3)) {
            name.clear();  // the key itself
        }
        (void)object;
        return name;
    }

    // Keeps a null name and an empty one apart, at 8% each, so that both ways of leaving out the
    // name are tried. The rest come from the pool.
    void ValueName(Call& call) {
        const uint32_t pick = Below(random_, 100);
        if (pick < 8) {
            call.nullName = true;
        } else if (pick < 16) {
            call.name.clear();
        } else {
            call.name = PoolName(valueNames_);
        }
    }

    void NameBuffer(Call& call) {
        call.nullTarget = Chance(random_, 25);
        static const uint32_t sizes[] = {0, 1, 2, 5, 13, 64, 261, 600};
        // The 8 is the number of entries in `sizes` and has to change with it; a larger number
        // would read past the array. The capacity is drawn even when there is no buffer.
        call.capacity = sizes[Below(random_, 8)];
    }

    void ReadTarget(Call& call) {
        static const uint32_t ids[] = {1, 0, 4, 9, 48, 10, 56, 58, 57, 55};
        call.id = ids[Below(random_, static_cast<uint32_t>(std::size(ids)))];
        call.nullTarget = Chance(random_, 20);
        call.stringObject = call.id == 56 && Chance(random_, 50);
        static const uint32_t capacities[] = {0, 1, 3, 4, 8, 16, 64, 300, 70000};
        // The largest capacity, 70000, is above the 65536 bytes that DataSize and TextLength allow
        // at most, so even the longest generated value fits in it.
        call.capacity = capacities[Below(random_, 9)];
    }

    // Fills the data and the size passed with it, which need not agree. An id listed twice is
    // twice as likely, so 4, 48, 9 and 10 each have 2 chances in 23.
    void WriteData(Call& call) {
        static const uint32_t ids[] = {4, 4, 2,  3,  7,  17, 6, 12, 5,  51, 48, 48,
                                       9, 9, 10, 10, 56, 0,  1, 16, 55, 59, 64};
        call.id = ids[Below(random_, static_cast<uint32_t>(std::size(ids)))];
        if (call.id == 9) {
            const std::string text = BestFitAnsi(Text(random_, TextLength(random_), true));
            call.data.assign(text.begin(), text.end());
            if (Chance(random_, 60)) {
                call.data.push_back(0);
            }
            // A size of 0 leaves the data in place, so the call has text behind a size that does
            // not count it.
            call.capacity = Chance(random_, 15) ? 0 : static_cast<uint32_t>(call.data.size());
        } else if (call.id == 10 || call.id == 56) {
            call.stringObject = call.id == 56 && Chance(random_, 50);
            const std::wstring text = Text(random_, TextLength(random_), true);
            call.data = WideBytes(std::u16string(text.begin(), text.end()));
            call.capacity = Chance(random_, 15) ? 0 : static_cast<uint32_t>(call.data.size());
            // For abc the data is 8 bytes with its zero and the size drops to 6, while the zero
            // stays in the data. The check against 2 keeps a size of 0 from wrapping round to a
            // huge number.
            if (Chance(random_, 20) && call.capacity >= 2) {
                call.capacity -= 2;  // without its zero
            }
        } else {
            static const uint32_t small[] = {0, 1, 2, 3, 4, 7, 8, 23, 24};
            const size_t size = Chance(random_, 60) ? small[Below(random_, 9)] : DataSize(random_);
            call.data = RandomBytes(random_, size);
            call.capacity = static_cast<uint32_t>(size);
        }
    }

    Random random_;
    // One pool serves both areas, so a name from one tree is also tried on the other, where it
    // often does not exist.
    std::vector<std::wstring> keyNames_;
    std::vector<std::wstring> valueNames_;
    std::vector<KeyPath> paths_[2];  // keys below each area, the area itself first
};

const char* OpName(Op op) {
    static const char* const names[] = {
        "OpenKey",
        "OpenKeyByIndex",
        "CloseKey",
        "GetKeyName",
        "GetKeyNameByIndex",
        "GetValueNameByIndex",
        "GetKeyCount",
        "GetValueCount",
        "GetValue",
        "GetValueByIndex",
        "SetValue",
        "SetValueByIndex",
        "DeleteKey",
        "DeleteKeyByIndex",
        "DeleteValue",
        "DeleteValueByIndex",
        "Clean",
        "CopyKey",
        "CopyKeyByName",
        "SetReadOnly",
        "SetEmptyNameAnyType",
        "SetView",
        "SetRootStr",
        "SetRootKey",
        "ReadProperties",
        "Reserved",
        "DeleteInView",
        "DeleteBackslash",
        "SetRootBackslashes",
        "HiveRoot",
        "ReadyAgain",
    };
    return names[static_cast<size_t>(op)];
}

// Gives a name as printable ASCII in quotes. Quotes, backslashes and bytes outside 0x20 to 0x7e
// become escapes, so byte 0xe9 shows as \xe9.
std::string Shown(const std::string& ansi) {
    std::string shown = "\"";
    for (char c : ansi) {
        // char is signed in common Windows builds; without the cast, 0xe9 would be negative and
        // print as more than two hex digits.
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
            shown += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02x", byte);
            shown += hex;
        }
    }
    if (shown.size() > 80) {
        // The 60 characters kept include the opening quote: 100 letters show as 59 of them, then
        // the full count of 100 bytes. The cut may fall inside an escape.
        shown = shown.substr(0, 60) + "...(" + std::to_string(ansi.size()) + " bytes)";
    }
    return shown + "\"";
}

}  // namespace

// Since the calls are drawn last and one at a time, a smaller count with the same seed gives the
// first calls of the longer scenario.
Scenario Generate(uint64_t seed, size_t calls) {
    Scenario scenario;
    scenario.seed = seed;
    Generator generator(seed);
    generator.Trees(scenario);
    generator.Objects(scenario);
    for (size_t i = 0; i < calls; ++i) {
        scenario.calls.push_back(generator.NextCall());
    }
    return scenario;
}

std::string Describe(const Call& call) {
    std::string text = std::string(call.object == 0 ? "A." : "B.") + OpName(call.op) + "(";
    text += call.slot == ROOT_SLOT ? "root" : "slot " + std::to_string(call.slot);
    switch (call.op) {
        case Op::OpenKey:
        case Op::DeleteKey:
        case Op::CopyKeyByName:
        case Op::SetRootStr:
        case Op::GetValue:
        case Op::SetValue:
        case Op::DeleteValue:
        case Op::DeleteInView:
        case Op::DeleteBackslash:
        case Op::SetRootBackslashes:
            text += ", " + (call.nullName ? std::string("null") : Shown(call.name));
            break;
        default:
            break;
    }
    switch (call.op) {
        case Op::OpenKeyByIndex:
        case Op::GetKeyNameByIndex:
        case Op::GetValueNameByIndex:
        case Op::GetValueByIndex:
        case Op::SetValueByIndex:
        case Op::DeleteKeyByIndex:
        case Op::DeleteValueByIndex:
        case Op::HiveRoot:
            text += ", index " + std::to_string(call.index);
            break;
        default:
            break;
    }
    if (call.op == Op::GetValue || call.op == Op::GetValueByIndex || call.op == Op::SetValue ||
        call.op == Op::SetValueByIndex) {
        text += ", id " + std::to_string(call.id);
    }
    if (call.op == Op::SetValue || call.op == Op::SetValueByIndex) {
        text += ", " + std::to_string(call.data.size()) + " bytes, size " +
                std::to_string(call.capacity);
    }
    if (call.op == Op::GetValue || call.op == Op::GetValueByIndex || call.op == Op::GetKeyName ||
        call.op == Op::GetKeyNameByIndex || call.op == Op::GetValueNameByIndex) {
        text += call.nullTarget ? ", no buffer" : ", capacity " + std::to_string(call.capacity);
    }
    if (call.stringObject) {
        text += ", string object";
    }
    if (call.op == Op::OpenKey || call.op == Op::OpenKeyByIndex) {
        text += " -> slot " + std::to_string(call.target);
    }
    if (call.op == Op::CopyKey) {
        text +=
            " -> " +
            std::string(call.target == ROOT_SLOT ? "root" : "slot " + std::to_string(call.target));
    }
    if (call.flag != 0) {
        char flag[24];
        std::snprintf(flag, sizeof(flag), ", flag 0x%x", call.flag);
        text += flag;
    }
    return text + ")";
}

}  // namespace win32_reg::test::model
