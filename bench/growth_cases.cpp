#include "bench/growth_cases.h"

#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "bench/cases.h"
#include "bench/keys.h"

namespace win32_reg::bench {
namespace {

using tessel::RegistryObject;

// Name buffers as the module's own callers size them: 260 characters and the terminator.
constexpr uint32_t NAME_CAPACITY = 261;

// What the flat key holds: empty sub-keys "K0000" ... or values "V0000" ... of ValuesLayout.
enum class Kind { SubKeys, Values };

const char* KindName(Kind kind) {
    return kind == Kind::SubKeys ? "sub-keys" : "values";
}

bool Fill(HKEY key, Kind kind, int count) {
    return bench::Fill(key, kind == Kind::SubKeys ? SubKeysLayout(count) : ValuesLayout(count));
}

// True when the key holds `count` entries of the kind and none of the other.
bool Holds(HKEY key, Kind kind, int count) {
    uint32_t subKeys = 0;
    uint32_t values = 0;
    if (!EntryCounts(key, &subKeys, &values)) {
        return false;
    }
    const auto n = static_cast<uint32_t>(count);
    return kind == Kind::SubKeys ? subKeys == n && values == 0 : subKeys == 0 && values == n;
}

// A sample's cost grows with the square of the count where the module walks by index: one
// module copy of 1600 entries makes millions of registry calls. The large sizes get three
// timed samples, after the counting pass that warms them up; their median spares a burst of
// load on the machine.
void SizeRounds(Case& c, int count, bool quadratic) {
    const bool small = !quadratic || count <= 200;
    c.warmups = small ? 1 : 0;
    c.rounds = small ? 5 : 3;
}

struct Flat {
    Kind kind = Kind::SubKeys;
    int count = 0;
    std::string path;
    tessel::RegKey key;
    RegistryObject object;
};

// Every entry of the flat key by ascending index: the module's GetKeyNameByIndex or
// GetValueNameByIndex against RegEnumKeyExA or RegEnumValueA.
Case FlatListCase(tessel::Host& host, Kind kind, int count) {
    auto f = std::make_shared<Flat>();
    f->kind = kind;
    f->count = count;
    f->path =
        std::string("Growth") + (kind == Kind::SubKeys ? "Keys" : "Values") + std::to_string(count);
    Case c;
    c.operation =
        kind == Kind::SubKeys ? "GetKeyNameByIndex ascending" : "GetValueNameByIndex ascending";
    c.size = std::to_string(count) + (kind == Kind::SubKeys ? " keys" : " values");
    SizeRounds(c, count, kind == Kind::Values);
    c.setup = [&host, f] {
        f->key = CreateBenchKey(f->path);
        if (!f->key || !Fill(f->key.get(), f->kind, f->count)) {
            return false;
        }
        f->object = BoundObject(host, f->path, false);
        return static_cast<bool>(f->object);
    };
    c.teardown = [f] {
        f->object.Close();
        EmptyKey(f->key.get());
    };
    c.run = [f](Side side) {
        char name[NAME_CAPACITY];
        const bool keys = f->kind == Kind::SubKeys;
        for (int i = 0; i < f->count; ++i) {
            const auto index = static_cast<uint32_t>(i);
            if (side == Side::Module) {
                uint32_t size = 0;
                const tessel::Status status =
                    keys
                        ? f->object.GetKeyNameByIndex(&size, nullptr, index, name, NAME_CAPACITY)
                        : f->object.GetValueNameByIndex(&size, nullptr, index, name, NAME_CAPACITY);
                if (status != 0 || size != 6) {
                    return false;
                }
                continue;
            }
            DWORD length = NAME_CAPACITY;
            const LONG result = keys ? RegEnumKeyExA(f->key.get(), index, name, &length, nullptr,
                                                     nullptr, nullptr, nullptr)
                                     : RegEnumValueA(f->key.get(), index, name, &length, nullptr,
                                                     nullptr, nullptr, nullptr);
            if (result != ERROR_SUCCESS || length != 5) {
                return false;
            }
        }
        return true;
    };
    return c;
}

struct FlatCopy {
    Flat source;
    tessel::RegKey destination;
    RegistryObject destinationObject;
};

// CopyKey of the flat key into an emptied destination, against RegCopyTreeA.
Case FlatCopyCase(tessel::Host& host, Kind kind, int count) {
    auto t = std::make_shared<FlatCopy>();
    t->source.kind = kind;
    t->source.count = count;
    t->source.path = std::string("GrowthCopy") + (kind == Kind::SubKeys ? "Keys" : "Values") +
                     std::to_string(count);
    Case c;
    c.operation = "CopyKey";
    c.size = "1 key of " + std::to_string(count) + " " + KindName(kind);
    SizeRounds(c, count, true);
    c.setup = [&host, t] {
        t->source.key = CreateBenchKey(t->source.path);
        t->destination = CreateBenchKey("GrowthCopyDestination");
        if (!t->source.key || !t->destination ||
            !Fill(t->source.key.get(), t->source.kind, t->source.count)) {
            return false;
        }
        t->source.object = BoundObject(host, t->source.path, false);
        t->destinationObject = BoundObject(host, "GrowthCopyDestination", true);
        return t->source.object && t->destinationObject;
    };
    c.teardown = [t] {
        t->source.object.Close();
        t->destinationObject.Close();
        EmptyKey(t->source.key.get());
        EmptyKey(t->destination.get());
    };
    c.prepare = [t](Side) { return EmptyKey(t->destination.get()); };
    c.run = [t](Side side) {
        if (side == Side::Module) {
            return t->source.object.CopyKey(nullptr, t->destinationObject.get(), nullptr) == 0;
        }
        return RegCopyTreeA(t->source.key.get(), nullptr, t->destination.get()) == ERROR_SUCCESS;
    };
    c.finish = [t](Side) { return Holds(t->destination.get(), t->source.kind, t->source.count); };
    return c;
}

// DeleteKey of a flat key of `count` sub-keys below the object's root, against
// RegDeleteTreeA of the same sub-key; the key is made again before each sample.
Case FlatDeleteCase(tessel::Host& host, int count) {
    auto f = std::make_shared<Flat>();
    f->count = count;
    f->path = "GrowthDelete";
    Case c;
    c.operation = "DeleteKey";
    c.size = "1 key of " + std::to_string(count) + " sub-keys";
    SizeRounds(c, count, false);
    c.setup = [&host, f] {
        f->key = CreateBenchKey(f->path);
        f->object = BoundObject(host, f->path, true);
        return f->key && static_cast<bool>(f->object);
    };
    c.teardown = [f] { f->object.Close(); };
    c.prepare = [f](Side) {
        HKEY top = nullptr;
        if (RegCreateKeyExA(f->key.get(), "Flat", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &top,
                            nullptr) != ERROR_SUCCESS) {
            return false;
        }
        const bool filled = bench::Fill(top, SubKeysLayout(f->count));
        RegCloseKey(top);
        return filled;
    };
    c.run = [f](Side side) {
        if (side == Side::Module) {
            return f->object.DeleteKey(nullptr, "Flat") == 0;
        }
        return RegDeleteTreeA(f->key.get(), "Flat") == ERROR_SUCCESS;
    };
    c.finish = [f](Side) { return Holds(f->key.get(), Kind::SubKeys, 0); };
    return c;
}

}  // namespace

std::vector<Case> MakeGrowthCases(tessel::Host& host) {
    std::vector<Case> cases;
    for (Kind kind : {Kind::SubKeys, Kind::Values}) {
        for (int count : GROWTH_SIZES) {
            cases.push_back(FlatListCase(host, kind, count));
        }
    }
    for (Kind kind : {Kind::SubKeys, Kind::Values}) {
        for (int count : GROWTH_SIZES) {
            cases.push_back(FlatCopyCase(host, kind, count));
        }
    }
    for (int count : GROWTH_SIZES) {
        cases.push_back(FlatDeleteCase(host, count));
    }
    return cases;
}

}  // namespace win32_reg::bench
