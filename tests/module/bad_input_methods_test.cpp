// The deleting, cleaning, copying and rebinding methods, and the reserved ones, given null and
// over-long names, indexes past the end, bad destination objects, and root keys that are not
// there. Nothing outside the keys a call works on changes; the registry is read back
// directly.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/status.h"
#include "support/bad_input_fixture.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;

// Adds the two end-state checks that the tests below share. Both read through the fixture's own
// handles src_, foreign_ and dst_ and not through registry_, so a wrong answer from the object
// under test cannot cover up a changed key.
class MethodInputTest : public BadInputTest {
  protected:
    // The source tree is as SetUp made it.
    void ExpectSourceWhole() {
        // The value name is the same on both levels but the text differs, "root" in Src and "sub"
        // in Sub. A call that worked on the wrong level, or copied one level over the other, shows
        // up as the wrong text.
        EXPECT_EQ(TextValue(src_, "Inner"), "root");
        EXPECT_EQ(TextValue(foreign_, "Inner"), "sub");
        EXPECT_TRUE(KeyExists(src_, "Sub\\Deeper"));
        // The counts catch what was added: a stray key or value beside Sub and Inner would pass
        // the three checks above.
        EXPECT_EQ(SubKeyCount(src_), 1u);
        EXPECT_EQ(ValueCount(src_), 1u);
    }
    void ExpectDestinationUntouched() {
        // Dst starts with no values and one sub-key, Foreign. Comparing the whole list of names
        // catches a copied key as well as the loss of Foreign.
        EXPECT_EQ(ValueCount(dst_), 0u);
        EXPECT_EQ(SubKeyNames(dst_), std::vector<std::string>{"Foreign"});
    }
};

// Collects the calls in a table first and runs them in one loop. All of them are expected to fail,
// so the source tree can be checked once at the end.
TEST_F(MethodInputTest, DeletionsByNameAndIndex) {
    struct Case {
        std::string what;
        std::function<Status()> call;
        // Zero does not mean success here. It marks a case where any failing status will do,
        // because the registry picks the answer; the loop below then tests Failed(status).
        Status status;
        std::optional<uint32_t> lastError;  // unset: whatever the registry answered
    };
    // A null key argument stands for the object's root key, here Src. A null key name is refused
    // before the registry is asked, so the last error is 0. A null or empty value name means the
    // default value, which Src lacks, so the registry is asked and answers 2.
    std::vector<Case> cases = {
        {"DeleteKey, null name", [&] { return registry_.DeleteKey(nullptr, nullptr); },
         ERR_BAD_PARAMETER, 0u},
        {"DeleteKey, missing", [&] { return registry_.DeleteKey(nullptr, "Missing"); },
         ERR_KEY_NOT_FOUND, 2u},
        {"DeleteValue, null name: no default value",
         [&] { return registry_.DeleteValue(nullptr, nullptr); }, ERR_KEY_NOT_FOUND, 2u},
        {"DeleteValue, empty name: no default value",
         [&] { return registry_.DeleteValue(nullptr, ""); }, ERR_KEY_NOT_FOUND, 2u},
        {"DeleteValue, missing", [&] { return registry_.DeleteValue(nullptr, "Missing"); },
         ERR_KEY_NOT_FOUND, 2u},
    };
    // Src has one sub-key and one value, both at index 0, so 1 is the first index past the end.
    // The expected status changes between 10 and 11: 1 and 10 give ERR_KEY_NOT_FOUND, 11 and
    // ALL_BITS give ERR_INDEX_OUT_OF_RANGE.
    for (uint32_t index : {1u, 10u, 11u, ALL_BITS}) {
        const Status past = index > 10 ? ERR_INDEX_OUT_OF_RANGE : ERR_KEY_NOT_FOUND;
        // The lambda holds its own copy of index because it runs after this loop has ended; a
        // captured reference would dangle by then.
        cases.push_back({"DeleteKeyByIndex " + std::to_string(index),
                         [&, index] { return registry_.DeleteKeyByIndex(nullptr, index); }, past,
                         std::nullopt});
        cases.push_back({"DeleteValueByIndex " + std::to_string(index),
                         [&, index] { return registry_.DeleteValueByIndex(nullptr, index); }, past,
                         std::nullopt});
    }
    // A name longer than 32767 characters is expected to be refused with ERR_BAD_PARAMETER and
    // last error 0. A shorter one goes on to the registry, so its case asks for any failure and
    // leaves the last error open.
    for (size_t length : LONG_NAME_LENGTHS) {
        const Status status = length > 32767 ? ERR_BAD_PARAMETER : ERR_KEY_NOT_FOUND;
        cases.push_back(
            {"DeleteKey, " + std::to_string(length) + " characters",
             [&, length] { return registry_.DeleteKey(nullptr, LongName(length).c_str()); },
             length > 32767 ? status : 0, length > 32767 ? std::optional(0u) : std::nullopt});
        cases.push_back(
            {"DeleteValue, " + std::to_string(length) + " characters",
             [&, length] { return registry_.DeleteValue(nullptr, LongName(length).c_str()); },
             length > 32767 ? status : 0, length > 32767 ? std::optional(0u) : std::nullopt});
    }
    for (const Case& c : cases) {
        RunCase(c.what, [&] {
            const Status status = c.call();
            if (c.status != 0) {
                EXPECT_EQ(status, c.status);
            } else {
                EXPECT_TRUE(Failed(status)) << "the registry holds no such name: " << status;
            }
            // The last error belongs to the latest call on the object, so it has to be read before
            // the next case runs.
            if (c.lastError) {
                EXPECT_EQ(LastError(registry_), *c.lastError);
            }
        });
    }
    ExpectSourceWhole();

    // With false as its second argument ReadyOn gives an object that is ready on Src but refuses
    // changes.
    RegistryObject readOnly = ReadyOn("Src", false);
    RunCase("read-only first", [&] {
        // The arguments are bad in their own right: a null key name, a name of 70000 characters,
        // an index of all bits. On a writable object the name lengths and indexes draw other
        // statuses, so ERR_READ_ONLY here shows that the read-only check comes first.
        EXPECT_EQ(readOnly.DeleteKey(KeyValue(0x80000002), nullptr), ERR_READ_ONLY);
        EXPECT_EQ(readOnly.DeleteValue(KeyValue(0x80000002), LongName(70000).c_str()),
                  ERR_READ_ONLY);
        EXPECT_EQ(readOnly.DeleteKeyByIndex(nullptr, ALL_BITS), ERR_READ_ONLY);
        EXPECT_EQ(readOnly.DeleteValueByIndex(nullptr, ALL_BITS), ERR_READ_ONLY);
        EXPECT_EQ(RegistryCalls(*interposer_), 0u);
    });
}

// Clean on objects whose root key is not there to clean, each made for the case.
TEST_F(MethodInputTest, CleanWithoutAUsableRootKey) {
    struct Case {
        const char* what;
        // A function and not an object, so that each object is built inside its case and destroyed
        // before the case ends.
        std::function<RegistryObject()> make;
        Status status;
        uint32_t lastError;
    };
    // The last error separates two kinds of refusal. It is 0 where Clean stops on the object's own
    // state, and ERROR_INVALID_HANDLE where the registry was asked and turned the handle down.
    const Case cases[] = {
        {"read-only", [&] { return ReadyOn("Src", false); }, ERR_READ_ONLY, 0},
        {"never ready",
         [&] {
             RegistryObject object = Unready();
             // Read-only has to be lifted first, or Clean could stop with ERR_READ_ONLY, as in the
             // case above, and the absent root key would not be tested.
             EXPECT_EQ(object.SetReadOnly(false), 0);
             return object;
         },
         ERR_KEY_NOT_OPEN, 0},
        {"root key all bits",
         [&] {
             RegistryObject object = ReadyOn("Src");
             // SetRootKey reports a failure here, yet the object does not fall back on Src: Clean
             // afterwards finds no open key.
             EXPECT_EQ(object.SetRootKey(KeyValue(~uint64_t{0}), 1), ERR_UNEXPECTED);
             return object;
         },
         ERR_KEY_NOT_OPEN, 0},
        {"root key closed",
         [&] {
             RegistryObject object = Unready();
             EXPECT_EQ(object.SetReadOnly(false), 0);
             // This refused handle does stay with the object. Clean therefore passes its test for
             // an open key and fails only when the registry sees the closed handle, unlike the
             // all-bits value above, which ends in ERR_KEY_NOT_OPEN.
             EXPECT_EQ(object.SetRootKey(ClosedKey(src_), 0), ERR_UNEXPECTED);
             return object;
         },
         ERR_UNEXPECTED, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        RunCase(c.what, [&] {
            RegistryObject object = c.make();
            EXPECT_EQ(object.Clean(), c.status);
            EXPECT_EQ(LastError(object), c.lastError);
        });
    }
    ExpectSourceWhole();
}

// The destination is called through its method table: anything but a live Registry object is
// refused before either side is asked anything.
TEST_F(MethodInputTest, CopiesIntoBadDestinations) {
    GuardedBuffer bytes(64);
    tessel::Object closed = nullptr;
    {
        auto [status, object] = RegistryObject::Create(host_);
        ASSERT_EQ(status, 0);
        // Only the raw pointer is kept. The owning object is destroyed at the end of this block,
        // so closed then holds the address of an object that is gone.
        closed = object.get();
    }
    tessel::Object string = host_.CreateString(u"kept");
    struct Case {
        const char* what;
        tessel::Object destination;
        Status status;
    };
    // Two statuses divide the table. What is not a live object at all gives ERR_BAD_PARAMETER; a
    // live object of another kind, such as the string or the host's root, gives ERR_TYPE_MISMATCH.
    const Case cases[] = {
        {"null", nullptr, ERR_BAD_PARAMETER},
        {"a closed Registry object", closed, ERR_BAD_PARAMETER},
        {"caller bytes", reinterpret_cast<tessel::Object>(bytes.data()), ERR_BAD_PARAMETER},
        {"a string object", string, ERR_TYPE_MISMATCH},
        {"the host's root", host_.root(), ERR_TYPE_MISMATCH},
    };
    for (const Case& c : cases) {
        RunCase(std::string("CopyKey into ") + c.what, [&] {
            EXPECT_EQ(registry_.CopyKey(nullptr, c.destination, nullptr), c.status);
            EXPECT_EQ(RegistryCalls(*interposer_), 0u);
        });
        RunCase(std::string("CopyKeyByName into ") + c.what, [&] {
            EXPECT_EQ(registry_.CopyKeyByName("Sub", c.destination), c.status);
            EXPECT_EQ(RegistryCalls(*interposer_), 0u);
        });
    }
    // The string must still be alive and unchanged after being passed as a destination, so it is
    // read before it is closed.
    EXPECT_EQ(host_.StringText(string), u"kept");
    host_.CloseObject(string);
    // The buffer's address was passed as if it were an object. An extent of 0 means that no byte
    // in it was written while the module examined it.
    EXPECT_EQ(bytes.Extent(), 0u);
    EXPECT_TRUE(bytes.GuardsIntact());
    ExpectSourceWhole();
    ExpectDestinationUntouched();

    // Source and destination are both Src. The copy counts as a success, and the check after it
    // shows that the tree has gained and lost nothing.
    RunCase("CopyKey onto itself",
            [&] { EXPECT_EQ(registry_.CopyKey(nullptr, registry_.get(), nullptr), 0); });
    ExpectSourceWhole();
}

TEST_F(MethodInputTest, CopyKeyByNameNames) {
    struct Case {
        std::string what;
        std::string name;
        bool null;
        Status status;  // 0 with nothing copied: whatever the registry says, a failure
    };
    std::vector<Case> cases = {
        {"missing", "Missing", false, ERR_KEY_NOT_FOUND},
    };
    for (size_t length : LONG_NAME_LENGTHS) {
        cases.push_back({std::to_string(length) + " characters", LongName(length), false,
                         length > 32767 ? ERR_BAD_PARAMETER : 0});
    }
    for (const Case& c : cases) {
        RunCase(c.what, [&] {
            // The destination is a good one in this test, so a failure can only come from the
            // name.
            const Status status = registry_.CopyKeyByName(c.name.c_str(), destination_.get());
            if (c.status != 0) {
                EXPECT_EQ(status, c.status);
            } else {
                EXPECT_TRUE(Failed(status)) << status;
            }
        });
    }
    // This check has to come before the null-name copy, which succeeds and fills Dst.
    ExpectDestinationUntouched();
    // A null name opens the root key itself: its whole tree lands in the destination's root.
    RunCase("null name",
            [&] { EXPECT_EQ(registry_.CopyKeyByName(nullptr, destination_.get()), 0); });
    // The text "root" shows that the root key's own values were copied, and Sub\Deeper shows that
    // the copy went down more than one level.
    EXPECT_EQ(TextValue(dst_, "Inner"), "root");
    EXPECT_TRUE(KeyExists(dst_, "Sub\\Deeper"));
    ExpectSourceWhole();
}

// Each case on an object of its own, ready on Src; it ends with its own root key closed or
// handed on as the case says.
TEST_F(MethodInputTest, SetRootStrPathsAndFlags) {
    // Paths with a hive prefix go in as "hkcu\" plus the path, but the getter gives them back
    // without it: setting base + "\Src\Sub" reads back as the scratch path followed by "\Src\Sub".
    const std::string base = "hkcu\\" + scratch_.path();
    struct Case {
        std::string what;
        std::optional<std::string> path;  // unset: null
        uint32_t closePrevious;
        Status status;
        std::optional<std::string> recorded;  // the getter afterwards
        bool rootKey;                         // a root key afterwards
    };
    // Null and empty text clear the root and count as success. A hive with no path and a lone
    // backslash are refused and leave Src in place. "Sub" has no hive prefix and is resolved
    // against the current root, which gives Src\Sub.
    std::vector<Case> cases = {
        {"null, close previous", std::nullopt, 1, 0, "", false},
        {"empty, close all bits", "", ALL_BITS, 0, "", false},
        {"hive alone", "hklm", 1, ERR_BAD_PARAMETER, scratch_.path() + "\\Src", true},
        {"lone backslash", "\\", 1, ERR_BAD_PARAMETER, scratch_.path() + "\\Src", true},
        {"close all bits", base + "\\Src\\Sub", ALL_BITS, 0, scratch_.path() + "\\Src\\Sub", true},
        {"relative, close all bits", "Sub", ALL_BITS, 0, scratch_.path() + "\\Src\\Sub", true},
    };
    for (size_t length : LONG_NAME_LENGTHS) {
        // The flag also serves as the expected rootKey. A refused path leaves the old path and its
        // key in place. An accepted one is recorded with status 0, but no key can be opened under
        // so long a name, so the object ends with a path and no root key.
        const bool refused = length > 32767;
        cases.push_back(
            {std::to_string(length) + " characters", base + "\\" + LongName(length), 1,
             refused ? ERR_BAD_PARAMETER : 0,
             refused ? scratch_.path() + "\\Src" : scratch_.path() + "\\" + LongName(length),
             refused});
    }
    for (const Case& c : cases) {
        RunCase(c.what, [&] {
            RegistryObject object = ReadyOn("Src", false);
            EXPECT_EQ(object.SetRootStr(c.path ? c.path->c_str() : nullptr, c.closePrevious),
                      c.status);
            EXPECT_EQ(object.RootPoint().value, c.recorded);
            EXPECT_EQ(object.RootHandle().value != nullptr, c.rootKey);
        });
    }
}

TEST_F(MethodInputTest, SetRootKeyCloseFlagAllBits) {
    RunCase("own key, close all bits", [&] {
        RegistryObject object = ReadyOn("Src", false);
        // The close flag concerns the key the object held before, not the one handed in. All bits
        // set is accepted as a flag.
        EXPECT_EQ(object.SetRootKey(foreign_, ALL_BITS), 0);
        EXPECT_EQ(object.RootHandle().value, foreign_);
        // For a key given by handle the recorded path is just the key's own name, not its full
        // path.
        EXPECT_EQ(object.RootPoint().value, "Sub");
    });
    // The object is destroyed by now, so this count works only if neither the call nor the
    // object's end closed foreign_.
    EXPECT_EQ(SubKeyCount(foreign_), 1u) << "the caller's key stays open";
}

// ReservedNoOp reads no argument and leaves the last error as the call before left it;
// OpenKeyReserved resets it.
TEST_F(MethodInputTest, ReservedMethods) {
    RunCase("ReservedNoOp", [&] {
        // Plants a last error of 2, so that leaving it alone can be told from resetting it to 0.
        ASSERT_EQ(registry_.DeleteValue(nullptr, "Missing"), ERR_KEY_NOT_FOUND);
        EXPECT_EQ(registry_.ReservedNoOp(), 0);
        EXPECT_EQ(LastError(registry_), 2u);
        // The wrapper takes no arguments, so the call goes through the method's position in the
        // table with a signature that carries two extra words.
        EXPECT_EQ(registry_.Call<Status (*)(tessel::Object, uint64_t, uint64_t)>(
                      method_pos::ReservedNoOp, ~uint64_t{0}, uint64_t{0}),
                  0);
        EXPECT_EQ(LastError(registry_), 2u);
    });
    RunCase("OpenKeyReserved, further arguments", [&] {
        // Starts from a value that is not null, so the null read below must have been written by
        // the method. The last error is still 2 from the case above, which makes the reset to 0
        // visible as well.
        HKEY out = KeyValue(UNTOUCHED);
        EXPECT_EQ(registry_.Call<Status (*)(tessel::Object, HKEY*, uint64_t, uint64_t)>(
                      method_pos::OpenKeyReserved, &out, ~uint64_t{0}, ~uint64_t{0}),
                  ERR_NOT_IMPLEMENTED);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(LastError(registry_), 0u);
    });
}

}  // namespace
}  // namespace win32_reg::test
