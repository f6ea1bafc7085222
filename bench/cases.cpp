#include "bench/cases.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "bench/keys.h"
#include "registry/interface.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::bench {

using tessel::RegistryObject;

// A Registry object bound to a key below the benchmark's root, made ready; empty when a step
// failed.
RegistryObject BoundObject(tessel::Host& host, const std::string& path, bool writable) {
    // The read-only flag and the root are set before Ready, and the first negative status skips
    // the steps after it.
    auto [status, object] = RegistryObject::Create(host);
    if (status < 0 || object.SetReadOnly(!writable) < 0 ||
        object.SetRootPoint(RootText(path)) < 0 || object.Ready() < 0) {
        return {};
    }
    // A structured binding is not moved implicitly on return, so without std::move this would ask
    // for a copy of the object.
    return std::move(object);
}

namespace {

namespace vt = value_type;

// Name buffers as the module's own callers size them: 260 characters and the terminator.
constexpr uint32_t NAME_CAPACITY = 261;

// Builds the size label of a tree: depth 3 with 4 values gives "1000 keys x 4".
std::string TreeSize(int depth, int values) {
    return std::to_string(TreeKeys(depth)) + " keys x " + std::to_string(values);
}

// ---------------------------------------------------------------------------------------
// Single values, and opening and closing a key, on one key with a sub-key "Sub".
// ---------------------------------------------------------------------------------------

constexpr DWORD STORED_DWORD = 0x12345678;
constexpr wchar_t STORED_TEXT[] = L"The quick brown fox jumps over the lazy dog";
// 43 characters and the terminator at 2 bytes each make 88 bytes. Both forms write this many and
// expect this many back.
constexpr uint32_t TEXT_BYTES = sizeof STORED_TEXT;  // the terminator included
// Short samples in many rounds: a burst of load on the machine then spoils few of them.
constexpr int SINGLE_REPETITIONS = 100;

struct Single {
    tessel::RegKey key;
    RegistryObject object;
    // Handles of one OpenKey or CloseKey sample, and the next one to open or close.
    HKEY handles[SINGLE_REPETITIONS] = {};
    // Counts up within a sample and has to be back at 0 before the next one, because OpenKey and
    // CloseKey use the same array.
    int next = 0;
};

// Once for all the cases of single values, by the first of them that runs.
bool SetUpSingle(tessel::Host& host, Single& s) {
    if (s.object) {
        return true;
    }
    s.key = CreateBenchKey("Single");
    if (!s.key) {
        return false;
    }
    HKEY sub = nullptr;
    if (RegCreateKeyExA(s.key.get(), "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(sub);
    const DWORD dword = STORED_DWORD;
    if (RegSetValueExA(s.key.get(), "Dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword),
                       sizeof dword) != ERROR_SUCCESS ||
        RegSetValueExW(s.key.get(), L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(STORED_TEXT),
                       TEXT_BYTES) != ERROR_SUCCESS) {
        return false;
    }
    s.object = BoundObject(host, "Single", true);
    return static_cast<bool>(s.object);
}

// Opens "Sub" by the form being measured. The module's status has to be exactly 0, so a positive
// status fails the sample too.
bool OpenSub(Single& s, Side side, HKEY* out) {
    if (side == Side::Module) {
        return s.object.OpenKey(out, nullptr, "Sub", 0) == 0;
    }
    return RegOpenKeyExA(s.key.get(), "Sub", 0, KEY_ALL_ACCESS, out) == ERROR_SUCCESS;
}

// Closes a handle by the same form that opened it; callers pass the side they used for OpenSub.
bool CloseSub(Single& s, Side side, HKEY key) {
    if (side == Side::Module) {
        return s.object.CloseKey(key) == 0;
    }
    return RegCloseKey(key) == ERROR_SUCCESS;
}

// Closes the handles that a sample left open; all of them must have been opened.
bool CloseOpened(Single& s, Side side) {
    // A sample that opened fewer than 100 handles fails, but the ones it did open are still closed
    // below.
    bool ok = s.next == SINGLE_REPETITIONS;
    for (int i = 0; i < s.next; ++i) {
        // CloseSub stands before ok in the condition so that one failed close does not skip the
        // remaining handles.
        ok = CloseSub(s, side, s.handles[i]) && ok;
        s.handles[i] = nullptr;
    }
    // The next sample, which is of the other form during the rounds, starts again at the first
    // slot.
    s.next = 0;
    return ok;
}

// Gives the single-value cases their common shape: 61 rounds of 100 operations make 6100 timed
// operations for each form.
Case SingleCase(tessel::Host& host, std::shared_ptr<Single> s, std::string operation,
                std::string size, std::function<bool(Single&, Side)> run) {
    Case c;
    c.operation = std::move(operation);
    c.size = std::move(size);
    c.repetitions = SINGLE_REPETITIONS;
    c.warmups = 3;
    c.rounds = 61;
    // Each case carries this setup, but only the first one to succeed does the work. The host is
    // held by reference, while the state is kept alive by the shared pointer.
    c.setup = [&host, s] { return SetUpSingle(host, *s); };
    c.run = [s, run = std::move(run)](Side side) { return run(*s, side); };
    return c;
}

void AddSingleCases(tessel::Host& host, std::vector<Case>& cases) {
    auto single = std::make_shared<Single>();
    const std::string textSize = std::to_string(TEXT_BYTES) + " bytes";

    Case getDword =
        SingleCase(host, single, "GetValue DWORD raw", "4 bytes", [](Single& s, Side side) {
            DWORD value = 0;
            if (side == Side::Module) {
                uint32_t size = 0;
                uint32_t type = vt::U32;
                const tessel::Status status =
                    s.object.GetValue(&size, nullptr, "Dword", &type, &value, sizeof value);
                return status == 0 && size == sizeof value && value == STORED_DWORD;
            }
            DWORD size = sizeof value;
            DWORD type = REG_NONE;
            return RegQueryValueExA(s.key.get(), "Dword", nullptr, &type,
                                    reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
                   value == STORED_DWORD;
        });
    cases.push_back(std::move(getDword));

    cases.push_back(
        SingleCase(host, single, "GetValue wide text", textSize, [](Single& s, Side side) {
            wchar_t text[64];
            if (side == Side::Module) {
                uint32_t size = 0;
                uint32_t type = vt::WideText;
                return s.object.GetValue(&size, nullptr, "Text", &type, text, sizeof text) == 0 &&
                       size == TEXT_BYTES;
            }
            DWORD size = sizeof text;
            DWORD type = REG_NONE;
            return RegQueryValueExW(s.key.get(), L"Text", nullptr, &type,
                                    reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
                   size == TEXT_BYTES;
        }));

    cases.push_back(SingleCase(host, single, "SetValue DWORD", "4 bytes", [](Single& s, Side side) {
        const DWORD value = STORED_DWORD;
        if (side == Side::Module) {
            return s.object.SetValue(nullptr, "SetDword", vt::U32, &value, sizeof value) == 0;
        }
        return RegSetValueExA(s.key.get(), "SetDword", 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
    }));

    cases.push_back(
        SingleCase(host, single, "SetValue wide text", textSize, [](Single& s, Side side) {
            if (side == Side::Module) {
                return s.object.SetValue(nullptr, "SetText", vt::WideText, STORED_TEXT,
                                         TEXT_BYTES) == 0;
            }
            return RegSetValueExW(s.key.get(), L"SetText", 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(STORED_TEXT),
                                  TEXT_BYTES) == ERROR_SUCCESS;
        }));

    // Each operation opens one more handle; the sample's handles are closed after it.
    Case open = SingleCase(host, single, "OpenKey", "1 key", [](Single& s, Side side) {
        return s.next < SINGLE_REPETITIONS && OpenSub(s, side, &s.handles[s.next++]);
    });
    open.finish = [single](Side side) { return CloseOpened(*single, side); };
    cases.push_back(std::move(open));

    // The handles that a sample closes are opened before it, by the same form.
    Case close = SingleCase(host, single, "CloseKey", "1 key", [](Single& s, Side side) {
        return s.next < SINGLE_REPETITIONS && CloseSub(s, side, s.handles[s.next++]);
    });
    close.prepare = [single](Side side) {
        for (HKEY& handle : single->handles) {
            if (!OpenSub(*single, side, &handle)) {
                return false;
            }
        }
        single->next = 0;
        return true;
    };
    close.finish = [single](Side) {
        const bool all = single->next == SINGLE_REPETITIONS;
        single->next = 0;
        return all;
    };
    cases.push_back(std::move(close));
}

// ---------------------------------------------------------------------------------------
// Enumeration: every sub-key or value of one key, by ascending index.
// ---------------------------------------------------------------------------------------

struct Listed {
    tessel::RegKey key;
    RegistryObject object;
    int count = 0;
};

std::shared_ptr<Listed> ListedKey(int count) {
    auto l = std::make_shared<Listed>();
    // The count is set here and not in setup because ListCase already needs it for the size label.
    l->count = count;
    return l;
}

Case ListCase(tessel::Host& host, std::shared_ptr<Listed> l, const std::string& path, bool subKeys,
              std::string operation, std::function<bool(Listed&, Side)> run) {
    Case c;
    c.operation = std::move(operation);
    c.size = std::to_string(l->count) + (subKeys ? " keys" : " values");
    // Once for the cases that list the same key, by the first of them that runs.
    c.setup = [&host, l, path, subKeys] {
        if (l->object) {
            return true;
        }
        l->key = CreateBenchKey(path);
        if (!l->key ||
            !Fill(l->key.get(), subKeys ? SubKeysLayout(l->count) : ValuesLayout(l->count))) {
            return false;
        }
        l->object = BoundObject(host, path, false);
        return static_cast<bool>(l->object);
    };
    c.run = [l, run = std::move(run)](Side side) { return run(*l, side); };
    return c;
}

// Samples, warm-ups and rounds by the cost of one enumeration, which grows with the square
// of the count where the module walks: at 1000 values one module enumeration makes half a
// million registry calls, and a single timed sample after the counting pass (which warms up)
// keeps the run short.
void SizeListRounds(Case& c, int count) {
    // 10 values give 20 walks in each of 31 rounds, 620 timed walks of each form. 100 values give
    // 15 walks, and 1000 values give one.
    if (count <= 10) {
        c.repetitions = 20;
        c.warmups = 2;
        c.rounds = 31;
    } else if (count <= 100) {
        c.repetitions = 1;
        c.warmups = 1;
        c.rounds = 15;
    } else {
        c.repetitions = 1;
        c.warmups = 0;
        c.rounds = 1;
    }
}

// Walks the sub-keys by index from 0 to count - 1 and fails at the first index that gives no name,
// so a key with too few entries cannot pass.
bool ListSubKeys(Listed& l, Side side) {
    char name[NAME_CAPACITY];
    for (int i = 0; i < l.count; ++i) {
        const auto index = static_cast<uint32_t>(i);
        if (side == Side::Module) {
            uint32_t size = 0;
            // Each name is a letter and four digits, such as K0042, so the module has to report 6
            // with the terminator included.
            if (l.object.GetKeyNameByIndex(&size, nullptr, index, name, NAME_CAPACITY) != 0 ||
                size != 6) {
                return false;
            }
        } else {
            // RegEnumKeyExA replaces length with the length of the name, here 5. Without the reset
            // the next call would be offered a buffer too small for its name.
            DWORD length = NAME_CAPACITY;
            if (RegEnumKeyExA(l.key.get(), index, name, &length, nullptr, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS) {
                return false;
            }
        }
    }
    return true;
}

// The same walk over value names. FillValues gives them the same five-character form, such as
// V0042, hence the size of 6 again.
bool ListValueNames(Listed& l, Side side) {
    char name[NAME_CAPACITY];
    for (int i = 0; i < l.count; ++i) {
        const auto index = static_cast<uint32_t>(i);
        if (side == Side::Module) {
            uint32_t size = 0;
            if (l.object.GetValueNameByIndex(&size, nullptr, index, name, NAME_CAPACITY) != 0 ||
                size != 6) {
                return false;
            }
        } else {
            // In and out as in ListSubKeys, so it has to be set back to the full capacity for each
            // call.
            DWORD length = NAME_CAPACITY;
            if (RegEnumValueA(l.key.get(), index, name, &length, nullptr, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS) {
                return false;
            }
        }
    }
    return true;
}

bool ListValues(Listed& l, Side side) {
    BYTE data[256];
    for (int i = 0; i < l.count; ++i) {
        const auto index = static_cast<uint32_t>(i);
        if (side == Side::Module) {
            uint32_t size = 0;
            uint32_t type = vt::Default;
            if (l.object.GetValueByIndex(&size, nullptr, index, &type, data, sizeof data) != 0 ||
                size == 0) {
                return false;
            }
        } else {
            char name[NAME_CAPACITY];
            DWORD length = NAME_CAPACITY;
            DWORD type = REG_NONE;
            DWORD size = sizeof data;
            if (RegEnumValueA(l.key.get(), index, name, &length, nullptr, &type, data, &size) !=
                    ERROR_SUCCESS ||
                size == 0) {
                return false;
            }
        }
    }
    return true;
}

void AddEnumerationCases(tessel::Host& host, std::vector<Case>& cases) {
    {
        const std::string path = "Keys1000";
        auto l = ListedKey(1000);
        Case c = ListCase(host, l, path, true, "GetKeyNameByIndex ascending", ListSubKeys);
        // Set here and not by SizeListRounds, which would give 1000 entries a single round without
        // warm-up.
        c.repetitions = 1;
        c.warmups = 2;
        c.rounds = 31;
        cases.push_back(std::move(c));
    }
    // Each count has its own key, such as Values10, so the fills do not mix. The two cases of a
    // count share one Listed and with it one filled key.
    for (int count : {10, 100, 1000}) {
        const std::string path = "Values" + std::to_string(count);
        auto l = ListedKey(count);
        Case names =
            ListCase(host, l, path, false, "GetValueNameByIndex ascending", ListValueNames);
        SizeListRounds(names, count);
        cases.push_back(std::move(names));
        Case values = ListCase(host, l, path, false, "GetValueByIndex ascending", ListValues);
        SizeListRounds(values, count);
        cases.push_back(std::move(values));
    }
}

// ---------------------------------------------------------------------------------------
// Trees: deleting one, emptying the root, copying one.
// ---------------------------------------------------------------------------------------

constexpr int TREE_DEPTH = 3;  // 1000 keys
constexpr int TREE_VALUES = 4;

struct Tree {
    tessel::RegKey key;
    RegistryObject object;
};

// DeleteKey of a tree below the object's root, against RegDeleteTreeA of the same sub-key.
Case DeleteKeyCase(tessel::Host& host) {
    auto t = std::make_shared<Tree>();
    Case c;
    c.operation = "DeleteKey";
    c.size = TreeSize(TREE_DEPTH, TREE_VALUES);
    c.warmups = 1;
    c.rounds = 15;
    c.setup = [&host, t] {
        t->key = CreateBenchKey("Delete");
        t->object = BoundObject(host, "Delete", true);
        return t->key && static_cast<bool>(t->object);
    };
    c.teardown = [t] { t->object.Close(); };
    c.prepare = [t](Side) {
        return Fill(t->key.get(), test::Prefixed(TreeLayout(TREE_DEPTH, TREE_VALUES), "Tree"));
    };
    c.run = [t](Side side) {
        if (side == Side::Module) {
            return t->object.DeleteKey(nullptr, "Tree") == 0;
        }
        return RegDeleteTreeA(t->key.get(), "Tree") == ERROR_SUCCESS;
    };
    c.finish = [t](Side) {
        HKEY top = nullptr;
        if (RegOpenKeyExA(t->key.get(), "Tree", 0, KEY_READ, &top) == ERROR_SUCCESS) {
            RegCloseKey(top);
            return false;
        }
        return true;
    };
    return c;
}

// Clean of the object's root, against RegDeleteTreeA of the root with a null sub-key.
Case CleanCase(tessel::Host& host) {
    auto t = std::make_shared<Tree>();
    Case c;
    c.operation = "Clean";
    c.size = TreeSize(TREE_DEPTH, TREE_VALUES);
    c.warmups = 1;
    c.rounds = 15;
    c.setup = [&host, t] {
        t->key = CreateBenchKey("Clean");
        t->object = BoundObject(host, "Clean", true);
        return t->key && static_cast<bool>(t->object);
    };
    c.teardown = [t] { t->object.Close(); };
    c.prepare = [t](Side) { return Fill(t->key.get(), TreeLayout(TREE_DEPTH, TREE_VALUES)); };
    c.run = [t](Side side) {
        if (side == Side::Module) {
            return t->object.Clean() == 0;
        }
        return RegDeleteTreeA(t->key.get(), nullptr) == ERROR_SUCCESS;
    };
    c.finish = [t](Side) {
        uint32_t subKeys = 1;
        uint32_t values = 1;
        return EntryCounts(t->key.get(), &subKeys, &values) && subKeys == 0 && values == 0;
    };
    return c;
}

struct Copy {
    std::string sourcePath;
    tessel::RegKey source;
    tessel::RegKey destination;
    RegistryObject sourceObject;
    RegistryObject destinationObject;
    int depth = 0;
    int values = 0;
};

// CopyKey from the source object's root into the destination object's root, against
// RegCopyTreeA of the same keys. The destination is emptied before each sample.
Case CopyKeyCase(tessel::Host& host, int depth, int values, int rounds) {
    auto t = std::make_shared<Copy>();
    t->sourcePath = "CopySource" + std::to_string(values);
    t->depth = depth;
    t->values = values;
    Case c;
    c.operation = "CopyKey";
    c.size = TreeSize(depth, values);
    // Without warm-ups the counting pass before the rounds warms up.
    c.warmups = rounds > 3 ? 1 : 0;
    c.rounds = rounds;
    c.setup = [&host, t] {
        t->source = CreateBenchKey(t->sourcePath);
        t->destination = CreateBenchKey("CopyDestination");
        if (!t->source || !t->destination ||
            !Fill(t->source.get(), TreeLayout(t->depth, t->values))) {
            return false;
        }
        t->sourceObject = BoundObject(host, t->sourcePath, false);
        t->destinationObject = BoundObject(host, "CopyDestination", true);
        return t->sourceObject && t->destinationObject;
    };
    c.teardown = [t] {
        t->sourceObject.Close();
        t->destinationObject.Close();
        EmptyKey(t->source.get());
        EmptyKey(t->destination.get());
    };
    c.prepare = [t](Side) { return EmptyKey(t->destination.get()); };
    c.run = [t](Side side) {
        if (side == Side::Module) {
            return t->sourceObject.CopyKey(nullptr, t->destinationObject.get(), nullptr) == 0;
        }
        return RegCopyTreeA(t->source.get(), nullptr, t->destination.get()) == ERROR_SUCCESS;
    };
    c.finish = [t](Side) {
        uint32_t subKeys = 0;
        uint32_t topValues = 0;
        const auto expected = static_cast<uint32_t>(TreeKeys(t->depth));
        return EntryCounts(t->destination.get(), &subKeys, &topValues) &&
               topValues == static_cast<uint32_t>(t->values) &&
               CountKeys(t->destination.get()) == expected;
    };
    return c;
}

}  // namespace

std::vector<Case> MakeCases(tessel::Host& host, const CaseOptions& options) {
    std::vector<Case> cases;
    AddSingleCases(host, cases);
    AddEnumerationCases(host, cases);
    cases.push_back(DeleteKeyCase(host));
    cases.push_back(CleanCase(host));
    // The module's copy walks every key's values by index, so its cost grows with the square
    // of their number: at 64 values one sample takes seconds.
    cases.push_back(CopyKeyCase(host, options.copyDepth, 4, 15));
    // Rounds shrink as the values grow. The cases with 15 and 5 rounds get one warm-up, the case
    // with a single round gets none.
    cases.push_back(CopyKeyCase(host, options.copyDepth, 16, 5));
    cases.push_back(CopyKeyCase(host, options.copyDepth, 64, 1));
    return cases;
}

}  // namespace win32_reg::bench
