// Deleting, cleaning and copying large trees: a chain 64 levels deep, a key with 1000 sub-keys
// and 1000 values (260 and 40 for the copy), a tree of 1000 keys on three levels, and a copy
// from the user's hive into the machine hive. What the registry holds afterwards is read back
// with the test's own calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "frame/status.h"
#include "support/delete_fixture.h"
#include "support/module_fixture.h"
#include "support/registry_tree.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

std::string Numbered(const char* prefix, int number, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%0*d", prefix, digits, number);
    return text;
}

std::string LastComponent(const std::string& path) {
    const size_t split = path.rfind('\\');
    return split == std::string::npos ? path : path.substr(split + 1);
}

// The chain of ChainTree(64, 2) with levels 5, 31 and 63 renamed to 60 characters, so that
// three keys (the parents of those) have a sub-key name too long for an inline buffer of 50
// UTF-16 units. The top has two values of its own.
Tree DeepTree() {
    Tree tree;
    for (const auto& [chainPath, values] : ChainTree(64, 2)) {
        const std::string path = chainPath.utf8();
        std::string renamed;
        size_t start = 0;
        while (start < path.size()) {
            const size_t end = std::min(path.find('\\', start), path.size());
            std::string name = path.substr(start, end - start);
            if (name == "L05" || name == "L31" || name == "L63") {
                name += Letters(57);
            }
            renamed = JoinPath(renamed, name);
            start = end + 1;
        }
        tree.emplace(renamed, values);
    }
    tree[""] = {{"TopText", WideValue(u"top of the chain")}, {"TopNumber", DwordValue(64)}};
    return tree;
}

// WideTree with one or two values in each sub-key.
Tree WideWithSubKeyValues(int subKeys, int topValues) {
    Tree tree = WideTree(subKeys, topValues);
    for (auto& [path, values] : tree) {
        if (path.empty()) {
            continue;
        }
        const int number = std::stoi(path.utf8().substr(1));
        values.emplace("Number", DwordValue(static_cast<uint32_t>(number) * 7919u));
        if (number % 2 == 1) {
            values.emplace("Name", WideValue(path + u" of the wide key"));
        }
    }
    return tree;
}

Tree FullWideTree() {
    return WideWithSubKeyValues(1000, 1000);
}

// A copy reads names by position, and each such read walks the key from index 0, so the copy
// of a wide key costs the square of its width in enumerations: about a minute under Wine for
// 1000 by 1000. That case runs as a test program run of its own (tests/CMakeLists.txt).
Tree WideCopyTree() {
    return WideWithSubKeyValues(1000, 1000);
}

// Ten keys, ten below each and ten below each of those: 1110 keys besides the top, every key
// (the top too) with four values of mixed types whose data tells the key.
Tree GridTree() {
    Tree tree;
    int serial = 0;
    const auto addKey = [&](const std::string& path) {
        const uint32_t n = static_cast<uint32_t>(serial++);
        const uint64_t wide = 0x0102030405060708ull * (n + 1);
        KeyValues& values = tree[path];
        values.emplace("Text", WideValue(Wide("grid <" + path + ">")));
        values.emplace("Number", DwordValue(n));
        values.emplace("Blob", BinaryValue(Pattern(1 + n % 40)));
        if (n % 2 == 0) {
            values.emplace("Wide", StoredValue{REG_QWORD, BytesOf(&wide, sizeof wide)});
        } else {
            values.emplace("Path", StoredValue{REG_EXPAND_SZ, WideBytes(Wide("%TEMP%\\" + path))});
        }
    };
    addKey("");
    for (int a = 0; a < 10; ++a) {
        const std::string first = Numbered("A", a, 1);
        addKey(first);
        for (int b = 0; b < 10; ++b) {
            const std::string second = JoinPath(first, Numbered("B", b, 1));
            addKey(second);
            for (int c = 0; c < 10; ++c) {
                addKey(JoinPath(second, Numbered("C", c, 1)));
            }
        }
    }
    return tree;
}

// Keys and values beside the tree under test, which no operation on the tree may touch. The
// name "Tree2" begins with the tree's own name.
Tree Neighbours() {
    return {{"", {{"Before", DwordValue(1)}, {"After", WideValue(u"after the tree")}}},
            {"Sibling", {{"Kept", DwordValue(2)}}},
            {"Sibling\\Below", {{"Kept", BinaryValue(Pattern(3))}}},
            {"Tree2", {{"Kept", WideValue(u"kept")}}}};
}

struct Shape {
    const char* name;
    Tree (*layout)();
    // The heap blocks a deletion walk of the tree asks for, in bytes: the UTF-16 name buffers of
    // the keys whose longest sub-key name needs more than the inline 50 units.
    std::vector<uint32_t> walkBlocks;
};

std::ostream& operator<<(std::ostream& out, const Shape& shape) {
    return out << shape.name;
}

std::string ShapeName(const ::testing::TestParamInfo<Shape>& info) {
    return info.param.name;
}

const Shape DEEP{"Deep", DeepTree, {122, 122, 122}};
const Shape WIDE{"Wide", FullWideTree, {}};
const Shape WIDE_COPY{"Wide", WideCopyTree, {}};
const Shape GRID{"Grid", GridTree, {}};

// The names the module passed to one function, sorted.
std::vector<std::string> NamesPassed(const Interposer& interposer, std::string_view function) {
    std::vector<std::string> names;
    for (const CallRecord& call : interposer.Log()) {
        if (call.function == function) {
            names.push_back(call.name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The keys the module deleted through the handles that opened them, sorted.
std::vector<std::string> KeysDeleted(const Interposer& interposer) {
    std::vector<std::string> names = DeletedKeys(interposer, "RegDeleteKeyW");
    std::sort(names.begin(), names.end());
    return names;
}

// The last component of every key below the top, sorted: the names that a walk deletes.
std::vector<std::string> KeyNamesBelowTop(const Tree& tree) {
    std::vector<std::string> names;
    for (const auto& [path, values] : tree) {
        if (!path.empty()) {
            names.push_back(LastComponent(path.utf8()));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ValueNamesOf(const KeyValues& values) {
    std::vector<std::string> names;
    for (const auto& [name, value] : values) {
        names.push_back(name.utf8());
    }
    return names;
}

// Every enumeration asked for index 0: each deletion leaves the next entry there.
void ExpectEnumeratedAtIndexZero(const Interposer& interposer) {
    size_t other = 0;
    for (const CallRecord& call : interposer.Log()) {
        if ((call.function == "RegEnumKeyExW" || call.function == "RegEnumValueW") &&
            call.detail != 0) {
            if (other++ == 0) {
                ADD_FAILURE() << "first enumeration at another index: " << Describe(call);
            }
        }
    }
    EXPECT_EQ(other, 0u) << "enumerations at an index other than 0";
}

// The calls of registry functions named in ANSI: a walk on the NT family names none.
size_t AnsiRegistryCalls(const Interposer& interposer) {
    return static_cast<size_t>(
        std::count_if(interposer.Log().begin(), interposer.Log().end(), [](const CallRecord& call) {
            return call.function.starts_with("Reg") && call.function.back() == 'A';
        }));
}

// The position of the first or last call of a function in the log, or -1.
long FirstCall(const Interposer& interposer, std::string_view function) {
    const auto& log = interposer.Log();
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].function == function) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

long LastCall(const Interposer& interposer, std::string_view function) {
    const auto& log = interposer.Log();
    for (size_t i = log.size(); i-- > 0;) {
        if (log[i].function == function) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

class LargeTreeTest : public LoadedModuleTest {
  protected:
    // The tree at <scratch>\Tree, beside the neighbours.
    void BuildBeside(const Tree& layout) {
        BuildTree(scratch_.key(), Neighbours());
        BuildTree(CreateKey(scratch_.key(), "Tree").get(), layout);
    }
    std::string TreeRoot() const { return scratch_.RootText() + "\\Tree"; }

    ScratchKey scratch_;
};

class LargeTreeDeleteTest : public LargeTreeTest, public ::testing::WithParamInterface<Shape> {};
class LargeTreeCopyTest : public LargeTreeTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(LargeTreeDeleteTest, DeleteKeyRemovesTheWholeTreeAndNothingBeside) {
    const Tree layout = GetParam().layout();
    BuildBeside(layout);
    const Tree before = Snapshot(scratch_.key());
    ASSERT_TRUE(SameTree(layout, Subtree(before, "Tree")));
    RegistryObject registry = ReadyObject(host_, scratch_.RootText(), true);
    interposer_->ResetCounts();
    const uint64_t allocations = host_.heap().Allocations();

    EXPECT_EQ(registry.DeleteKey(nullptr, "Tree"), 0);

    EXPECT_EQ(probe_.RequestSizes(allocations), GetParam().walkBlocks);
    // One open, one count query, one enumeration at index 0 (but for the top), one close and
    // one delete for every key, all in UTF-16; the values go with their keys.
    std::vector<std::string> deleted = KeyNamesBelowTop(layout);
    deleted.push_back("Tree");
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(KeysDeleted(*interposer_), deleted);
    EXPECT_EQ(interposer_->Calls("RegOpenKeyExW"), layout.size());
    EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyW"), layout.size());
    EXPECT_EQ(interposer_->Calls("RegEnumKeyExW"), layout.size() - 1);
    EXPECT_EQ(interposer_->Calls("RegCloseKey"), layout.size());
    EXPECT_EQ(interposer_->CallsInBothForms("RegEnumValueA"), 0u);
    EXPECT_EQ(interposer_->CallsInBothForms("RegDeleteValueA"), 0u);
    EXPECT_EQ(AnsiRegistryCalls(*interposer_), 0u);
    ExpectEnumeratedAtIndexZero(*interposer_);

    EXPECT_EQ(registry.LastWinError().value, 0u);
    EXPECT_FALSE(KeyExists(scratch_.key(), "Tree"));
    EXPECT_TRUE(SameTree(WithoutSubtree(before, "Tree"), Snapshot(scratch_.key())));
}

TEST_P(LargeTreeDeleteTest, CleanEmptiesTheTopAndKeepsIt) {
    const Tree layout = GetParam().layout();
    BuildBeside(layout);
    const Tree before = Snapshot(scratch_.key());
    RegistryObject registry = ReadyObject(host_, TreeRoot(), true);
    interposer_->ResetCounts();
    const uint64_t allocations = host_.heap().Allocations();

    EXPECT_EQ(registry.Clean(), 0);

    EXPECT_EQ(probe_.RequestSizes(allocations), GetParam().walkBlocks);
    // Every key below the top and every value of the top is deleted once, each found at index
    // 0; the sub-keys go before the first value is looked at.
    EXPECT_EQ(KeysDeleted(*interposer_), KeyNamesBelowTop(layout));
    EXPECT_EQ(NamesPassed(*interposer_, "RegDeleteValueW"), ValueNamesOf(layout.at("")));
    EXPECT_EQ(interposer_->Calls("RegEnumKeyExW"), layout.size() - 1);
    EXPECT_EQ(interposer_->Calls("RegEnumValueW"), layout.at("").size());
    EXPECT_EQ(AnsiRegistryCalls(*interposer_), 0u);
    ExpectEnumeratedAtIndexZero(*interposer_);
    EXPECT_LT(LastCall(*interposer_, "RegDeleteKeyW"), FirstCall(*interposer_, "RegEnumValueW"));

    EXPECT_EQ(registry.LastWinError().value, 0u);
    Tree expected = WithoutSubtree(before, "Tree");
    expected["Tree"];
    EXPECT_TRUE(SameTree(expected, Snapshot(scratch_.key())));
}

TEST_P(LargeTreeCopyTest, CopyKeyReproducesTheTreeAndLeavesTheSource) {
    const Tree layout = GetParam().layout();
    BuildBeside(layout);
    RegistryObject source = ReadyObject(host_, TreeRoot());
    RegistryObject destination = ReadyObject(host_, scratch_.RootText() + "\\Copy", true);

    EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);

    EXPECT_TRUE(SameTree(ExpectedCopy(layout), Snapshot(OpenKey(scratch_.key(), "Copy").get())));
    EXPECT_TRUE(SameTree(layout, Snapshot(OpenKey(scratch_.key(), "Tree").get())));
}

INSTANTIATE_TEST_SUITE_P(Shapes, LargeTreeDeleteTest, ::testing::Values(DEEP, WIDE), ShapeName);
INSTANTIATE_TEST_SUITE_P(Shapes, LargeTreeCopyTest, ::testing::Values(DEEP, WIDE_COPY, GRID),
                         ShapeName);

// A key below HKEY_LOCAL_MACHINE\Software\Win32RegTests named after the running test, removed
// with its tree when made and when it goes.
class MachineKey {
  public:
    MachineKey() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::string(PARENT) + "\\" + info->test_suite_name() + "." + info->name();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, path_.c_str());
    }
    ~MachineKey() {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, path_.c_str());
        // The common parent goes too once no other test holds a key there.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, PARENT);
    }
    MachineKey(const MachineKey&) = delete;
    MachineKey& operator=(const MachineKey&) = delete;

    const std::string& path() const { return path_; }

  private:
    static constexpr const char* PARENT = "Software\\Win32RegTests";
    std::string path_;
};

TEST_F(LargeTreeTest, CopyFromTheUserHiveIntoTheMachineHive) {
    const Tree sample = SampleTree();
    BuildTree(CreateKey(scratch_.key(), "Source").get(), sample);
    // What reg shows of the copy is compared with what it shows of a tree written as the copy
    // should be: reg's own output of some source values cannot be relied on.
    BuildTree(CreateKey(scratch_.key(), "Reference").get(), ExpectedCopy(sample));
    std::string machinePath;
    {
        MachineKey machine;
        machinePath = machine.path();
        RegistryObject source = ReadyObject(host_, scratch_.RootText() + "\\Source");
        RegistryObject destination = ReadyObject(host_, "hklm\\" + machine.path(), true);

        ASSERT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);

        EXPECT_TRUE(SameTree(ExpectedCopy(sample),
                             Snapshot(OpenKey(HKEY_LOCAL_MACHINE, machine.path()).get())));
        EXPECT_TRUE(SameTree(sample, Snapshot(OpenKey(scratch_.key(), "Source").get())));
        const RegToolResult copied = RegQueryTree("HKLM\\" + machine.path());
        const RegToolResult reference = RegQueryTree("HKCU\\" + scratch_.path() + "\\Reference");
        ASSERT_EQ(copied.exitCode, 0) << copied.output;
        ASSERT_EQ(reference.exitCode, 0) << reference.output;
        EXPECT_EQ(copied.output, reference.output);
        EXPECT_NE(copied.output.find("\n<top>\\Alpha\\Gamma\\Delta\n"), std::string::npos)
            << copied.output;
    }
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, machinePath));
}

}  // namespace
}  // namespace win32_reg::test
