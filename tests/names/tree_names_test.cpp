// Whole trees named in every language: Clean and DeleteKey remove every key whatever its name
// holds; DeleteKey of a name removes that key and not the one its best fit would name; CopyKey
// carries every name and text exactly, or stops at the first it cannot, with nothing altered
// written.
#include "names/names_fixture.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

constexpr uint32_t NO_FORM = ERROR_NO_UNICODE_TRANSLATION;

enum class Names {
    Every,      // every catalogue name, as names and as text
    Exact,      // the names the code page holds, as names and as text
    ExactText,  // the names the code page holds, and the text of every name under ASCII names
};

// Below the top: "tree", holding for every catalogue name (UTF-8) a value of its text, a key
// with a value of that name and a key of that name below it; and "beside", which stays.
Tree CatalogTree(Names names) {
    Tree tree = {{"", {}}, {"beside", {{"keep", DwordValue(1)}}}, {"tree", {}}};
    for (const CatalogName& name : Catalog()) {
        if (names == Names::ExactText) {
            const std::u16string text(name.wide.begin(), name.wide.end());
            tree["tree\\texts"].emplace(name.label, WideValue(text));
        }
        if (names != Names::Every && !ExactHere(name)) {
            continue;
        }
        const std::string utf8 = Utf8(name.wide);
        const std::u16string text(name.wide.begin(), name.wide.end());
        tree["tree"].emplace(utf8, WideValue(u"text " + text));
        tree[JoinPath("tree", utf8)] = {{utf8, DwordValue(7)}, {"its text", WideValue(text)}};
        tree[JoinPath(JoinPath("tree", utf8), utf8)] = {{"", WideValue(text)}};
    }
    return tree;
}

class TreeNamesTest : public NamesTest {
  protected:
    void Build(const Tree& tree) { BuildTree(top(), tree); }
    Tree Now() { return Snapshot(top()); }
};

TEST_F(TreeNamesTest, CleanRemovesEveryNameAndKeepsItsKey) {
    const Tree tree = CatalogTree(Names::Every);
    Build(tree);
    RegistryObject registry = ReadyObject(host_, RootText("tree"), true);
    EXPECT_EQ(registry.Clean(), 0);
    EXPECT_EQ(registry.LastWinError().value, 0u);
    Tree expected = WithoutSubtree(tree, "tree");
    expected["tree"] = {};
    EXPECT_TRUE(SameTree(expected, Now()));
    EXPECT_EQ(ExportText().find(L"\\tree\\"), std::wstring::npos) << "reg sees no key below";
}

TEST_F(TreeNamesTest, DeleteKeyRemovesTheWholeTreeWhateverItsNames) {
    const Tree tree = CatalogTree(Names::Every);
    Build(tree);
    RegistryObject registry = Object(true);
    EXPECT_EQ(registry.DeleteKey(nullptr, "tree"), 0);
    EXPECT_TRUE(SameTree(WithoutSubtree(tree, "tree"), Now()));
    const std::wstring exported = ExportText();
    EXPECT_EQ(exported.find(L"\\tree"), std::wstring::npos);
    EXPECT_NE(exported.find(L"\\beside]"), std::wstring::npos);
}

// 日本 and "??", Łódź and "Lodz": a name given in the code page names its own key, never the
// one that its best fit would name.
TEST_F(TreeNamesTest, DeleteKeyOfANameRemovesThatKeyOnly) {
    const Tree tree = CatalogTree(Names::Every);
    Build(tree);
    RegistryObject registry = ReadyObject(host_, RootText("tree"), true);
    Tree expected = tree;
    for (const CatalogName& name : Catalog()) {
        const std::optional<std::string> ansi = AnsiOf(name.wide);
        if (!ansi) {
            continue;
        }
        SCOPED_TRACE(name.label);
        EXPECT_EQ(registry.DeleteKey(nullptr, ansi->c_str()), 0);
        expected = WithoutSubtree(expected, JoinPath("tree", Utf8(name.wide)));
        EXPECT_TRUE(SameTree(expected, Now()));
    }
}

// The empty name stands for the key itself, on any key but a hive.
TEST_F(TreeNamesTest, DeleteKeyWithAnEmptyNameRemovesTheKeyItGets) {
    const Tree tree = CatalogTree(Names::Every);
    Build(tree);
    RegistryObject registry = ReadyObject(host_, RootText("tree"), true);
    const std::string plain = Utf8(Catalog()[0].wide);
    HKEY key = nullptr;
    ASSERT_EQ(registry.OpenKey(&key, nullptr, plain.c_str(), 0), 0);
    EXPECT_EQ(registry.DeleteKey(key, ""), 0);
    EXPECT_EQ(registry.CloseKey(key), 0);
    EXPECT_TRUE(SameTree(WithoutSubtree(tree, JoinPath("tree", plain)), Now()));
}

TEST_F(TreeNamesTest, CopyKeyCarriesEveryNameOrStopsWithNothingAltered) {
    for (Names names : {Names::Every, Names::Exact, Names::ExactText}) {
        SCOPED_TRACE(names == Names::Every   ? "every name"
                     : names == Names::Exact ? "names the code page holds"
                                             : "text the code page does not hold");
        RegDeleteTreeW(top(), nullptr);
        const Tree tree = CatalogTree(names);
        Build(tree);
        RegistryObject source = ReadyObject(host_, RootText("tree"), false);
        // The default values travel too.
        ASSERT_EQ(source.SetEmptyNameAnyType(true), 0);
        RegistryObject destination = ReadyObject(host_, RootText("copy"), true);
        const tessel::Status status = source.CopyKey(nullptr, destination.get(), nullptr);
        const Tree expected = ExpectedCopy(Subtree(tree, "tree"));
        const Tree copied = Subtree(Now(), "copy");
        bool everyNameHere = true;
        for (const CatalogName& name : Catalog()) {
            everyNameHere = everyNameHere && ExactHere(name);
        }
        if (names == Names::Exact || everyNameHere) {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(SameTree(expected, copied));
            continue;
        }
        EXPECT_EQ(status, ERR_UNEXPECTED);
        EXPECT_EQ(source.LastWinError().value, NO_FORM);
        // What the copy wrote before it stopped is exactly what the source holds.
        size_t entries = 0;
        for (const auto& [path, values] : copied) {
            ASSERT_TRUE(expected.count(path)) << "a key the source does not have: " << path;
            for (const auto& [name, value] : values) {
                ++entries;
                ASSERT_TRUE(expected.at(path).count(name)) << path << " value " << name;
                EXPECT_EQ(expected.at(path).at(name), value) << path << " value " << name;
            }
        }
        EXPECT_LT(entries, ValueTotal(expected)) << "the copy stopped";
        // The source is as it was.
        EXPECT_TRUE(SameTree(tree, WithoutSubtree(Now(), "copy")));
    }
}

}  // namespace
}  // namespace win32_reg::test
