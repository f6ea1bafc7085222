// Symbolic links in what a deletion removes: a link goes as a link, and its target, which lies
// outside the object's root here, keeps everything it holds. Opened normally a link is its
// target and its deletion by name removes the target (when that has no sub-keys), so every
// deletion opens keys as links and deletes each through the handle that opened it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "frame/status.h"
#include "support/delete_fixture.h"
#include "support/machine_key.h"
#include "support/reg_tool.h"
#include "tessel/client/reg_key.h"
#include "support/registry_link.h"
#include "support/wide_names.h"

namespace win32_reg::test {
namespace {

// A key outside the test's scratch key, and so outside every object's root: the links' target.
class OutsideKey {
  public:
    OutsideKey() : path_("Software\\Win32RegTests\\" + RunningTestName() + ".target") {
        RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, key_.Out(), nullptr),
                  ERROR_SUCCESS);
    }
    ~OutsideKey() {
        key_.reset();
        RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    }
    OutsideKey(const OutsideKey&) = delete;
    OutsideKey& operator=(const OutsideKey&) = delete;

    HKEY key() const { return key_.get(); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    tessel::RegKey key_;
};

class DeleteLinksTest : public DeleteTest {
  protected:
    tessel::Status DeleteKey(const char* name) { return registry_.DeleteKey(nullptr, name); }
    tessel::Status DeleteKeyByIndex(uint32_t index) {
        return registry_.DeleteKeyByIndex(nullptr, index);
    }
    tessel::Status Clean() { return registry_.Clean(); }
};

TEST_F(DeleteLinksTest, ALinkGoesAsALinkAndItsTargetKeepsEverything) {
    OutsideKey target;
    const std::wstring latin = L"Verkn\u00fcpfung";  // "Verkn\xfcpfung" in code page 1252
    const std::wstring cjk = L"\u30ea\u30f3\u30af";
    struct Case {
        const char* what;
        std::wstring link;  // where the link is, below the scratch key
        std::function<tessel::Status()> remove;
        Contents left;  // what the scratch key holds afterwards
    };
    const Case cases[] = {
        {"a link below the tree DeleteKey removes", L"tree\\" + cjk,
         [this] { return DeleteKey("tree"); }, Contents{"beside", "beside:x", "beside:y"}},
        {"the link DeleteKey names", latin, [this] { return DeleteKey("Verkn\xfcpfung"); },
         Contents{"beside", "beside:x", "beside:y", "tree", "tree:x", "tree:y"}},
        {"the link DeleteKeyByIndex names", latin,
         [this, &latin] {
             const std::vector<std::wstring> names = WideSubKeyNames(scratch_.key());
             const auto at = std::find(names.begin(), names.end(), latin);
             return DeleteKeyByIndex(static_cast<uint32_t>(at - names.begin()));
         },
         Contents{"beside", "beside:x", "beside:y", "tree", "tree:x", "tree:y"}},
        {"a link Clean removes", latin, [this] { return Clean(); }, Contents{}},
    };
    // The target with a tree of its own, and as a key without sub-keys, which a deletion of
    // the link's name would remove.
    for (bool targetHasTree : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (targetHasTree ? ", a target with a tree"
                                                              : ", a target without sub-keys"));
            AddKey(target.key(), "");
            if (targetHasTree) {
                AddKey(target.key(), "inner\\deeper");
            }
            const Contents targetHolds = ContentsOf(target.key());
            AddKey(scratch_.key(), "tree");
            AddKey(scratch_.key(), "beside");
            CreateLink(scratch_.key(), c.link, target.key());
            ASSERT_TRUE(LinkExists(scratch_.key(), c.link));
            ASSERT_EQ(MakeReady(), 0);
            FailOnce();

            EXPECT_EQ(c.remove(), 0);
            EXPECT_EQ(LastError(), 0u);
            EXPECT_FALSE(LinkExists(scratch_.key(), c.link)) << "the link is gone";
            EXPECT_EQ(ContentsOf(target.key()), targetHolds) << "its target keeps everything";
            EXPECT_EQ(Stored(), c.left);
            const RegToolResult query = RunRegTool("query \"HKCU\\" + target.path() + "\" /s");
            EXPECT_EQ(query.exitCode, 0) << query.output;
            EXPECT_NE(query.output.find('x'), std::string::npos) << query.output;
            ExpectNothingLeft();

            registry_.Close();
            RemoveLink(scratch_.key(), c.link);
            RegDeleteTreeW(scratch_.key(), nullptr);
            RegDeleteTreeW(target.key(), nullptr);
        }
    }
}

// A path through a link names the target's key: the registry follows every link of a path
// but its last component, and so does the deletion.
TEST_F(DeleteLinksTest, APathThroughALinkDeletesTheTargetsKeyAndKeepsTheLink) {
    OutsideKey target;
    AddKey(target.key(), "inner\\deeper");
    AddKey(target.key(), "kept");
    CreateLink(scratch_.key(), L"link", target.key());
    ASSERT_EQ(MakeReady(), 0);

    EXPECT_EQ(DeleteKey("link\\inner"), 0);
    EXPECT_EQ(LastError(), 0u);
    EXPECT_TRUE(LinkExists(scratch_.key(), L"link"));
    EXPECT_EQ(ContentsOf(target.key()), (Contents{"kept", "kept:x", "kept:y"}));
    ExpectNothingLeft();
    registry_.Close();
    RemoveLink(scratch_.key(), L"link");
}

}  // namespace
}  // namespace win32_reg::test
