// Registry objects through the host: creation defaults, properties, becoming ready, closing,
// the maximum value size and the reserved methods.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/reg_tool.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;

// The tests share host_, which the object is created through, and interposer_, which logs the
// module's registry calls, tracks the keys it holds open and can make a chosen call fail. Both
// come from the base fixture.
class ObjectTest : public LoadedModuleTest {
  protected:
    // Uses EXPECT because a fatal ASSERT returns void and cannot stand in a function with a
    // result. A failed creation is therefore recorded, and the test goes on with whatever object
    // came back.
    RegistryObject Create() {
        auto [status, object] = RegistryObject::Create(host_);
        EXPECT_EQ(status, 0);
        // The move is needed: a structured binding is not moved implicitly on return, so a plain
        // return would ask for a copy.
        return std::move(object);
    }
};

TEST_F(ObjectTest, NewObjectHasItsDefaults) {
    RegistryObject registry = Create();
    struct Expected {
        uint32_t id;
        uint32_t value;
    };
    // PROP_READ_ONLY starts at 1, so a test that wants to create or write must call
    // SetReadOnly(false) before Ready. The flags that tests switch on later start at 0.
    const Expected fields[] = {
        {PROP_INTERFACE_VERSION, 1},
        {PROP_READ_ONLY, 1},
        {PROP_MAX_NAME_LEN, 260},
        {PROP_CLEAN, 0},
        {PROP_CONSTANT_TRUE, 1},
        {PROP_LAST_WIN_ERROR, 0},
        {PROP_FLAG_2001, 0},
        {PROP_WOW64_64KEY, 0},
        {PROP_WOW64_32KEY, 0},
        {PROP_EMPTY_NAME_ANY_TYPE, 0},
        {PROP_MAX_VALUE_SIZE, 0xFFFFFFFFu},
    };
    for (const Expected& field : fields) {
        auto [status, value] = registry.GetU32(field.id);
        EXPECT_EQ(status, 0) << std::hex << field.id;
        EXPECT_EQ(value, field.value) << std::hex << field.id;
    }
    EXPECT_EQ(registry.RootHandle().value, nullptr);
    EXPECT_EQ(registry.InterfaceComment().value, "windows registry interface");
    EXPECT_EQ(registry.RootPoint().value, "");
    // Creation alone touches no key. The user hive is opened when a root path is set, and the root
    // key when the object becomes ready.
    EXPECT_EQ(interposer_->KeysOpened(), 0u);
}

TEST_F(ObjectTest, WritableFieldsRoundTripAndReadOnlyFieldsRefuseWrites) {
    RegistryObject registry = Create();
    for (uint32_t id : {PROP_READ_ONLY, PROP_CLEAN, PROP_FLAG_2001, PROP_WOW64_64KEY,
                        PROP_WOW64_32KEY, PROP_EMPTY_NAME_ANY_TYPE}) {
        // Each value written is the opposite of the default: 0 for PROP_READ_ONLY, which starts at
        // 1, and 1 for the others, which start at 0. A setter that dropped the write would show in
        // the read that follows.
        const uint32_t value = id == PROP_READ_ONLY ? 0 : 1;
        EXPECT_EQ(registry.SetU32(id, value), 0) << std::hex << id;
        EXPECT_EQ(registry.GetU32(id).value, value) << std::hex << id;
    }
    for (uint32_t id : {PROP_ROOT_HANDLE, PROP_LAST_WIN_ERROR, PROP_MAX_NAME_LEN,
                        PROP_CONSTANT_TRUE, PROP_INTERFACE_VERSION, PROP_MAX_VALUE_SIZE}) {
        // Eight bytes wide so that one variable serves both the pointer-sized root handle and the
        // four-byte fields. The length passed fits each field, so the refusal is not provoked by a
        // wrong size, and 0x1234 would stand out if it were stored.
        uint64_t value = 0x1234;
        uint32_t count = 0;
        EXPECT_LT(registry.SetProperty(id, &value, id == PROP_ROOT_HANDLE ? 8 : 4, &count), 0)
            << std::hex << id;
    }
    EXPECT_EQ(registry.RootHandle().value, nullptr);
    EXPECT_EQ(registry.LastWinError().value, 0u);
}

TEST_F(ObjectTest, MaxValueSizeAnswersSizeQueriesShortBuffersAndBothFamilies) {
    RegistryObject registry = Create();
    const tessel::Host::Interface* iface = host_.FindInterface(IID_REGISTRY);
    // The raw getter is called instead of the client wrapper so that the test chooses the buffer,
    // its length and the count pointer itself. The index is a position in the interface's property
    // table, so reordering that table would change which getter is tested here.
    const tessel::PropertyAccessor getter = iface->properties[8].getter;
    ASSERT_NE(getter, nullptr);

    uint32_t count = 0xdeadbeef;
    // A null buffer of length 0 is a size query: it succeeds and reports the four bytes needed.
    EXPECT_EQ(getter(registry.get(), &count, PROP_MAX_VALUE_SIZE, nullptr, 0), 0);
    EXPECT_EQ(count, 4u);

    unsigned char small[4] = {0xaa, 0xaa, 0xaa, 0xaa};
    count = 0xdeadbeef;
    // One byte short of the four needed. Unlike the size query, this failure sets the count to 0
    // instead of the required size, and the 0xaa fill shows that no part of the value was copied.
    EXPECT_EQ(getter(registry.get(), &count, PROP_MAX_VALUE_SIZE, small, 3), ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(small[0], 0xaa);
    EXPECT_EQ(small[3], 0xaa);

    EXPECT_EQ(getter(registry.get(), nullptr, PROP_MAX_VALUE_SIZE, nullptr, 0), 0)
        << "a null count is not written";

    struct Family {
        DWORD version;
        uint32_t size;
    };
    // GetVersion holds the major version in the low byte, the minor in the next, and sets the top
    // bit outside the NT family. So 0x1db10106 is 6.1 on NT and gets the unlimited size, while
    // 0x80000A04 is 4.10 outside it and gets 16300.
    for (const Family& family : {Family{0x1db10106, 0xFFFFFFFFu}, Family{0x80000A04, 16300}}) {
        interposer_->SetVersion(family.version);
        interposer_->ResetCounts();
        // The second element is a guard. The getter is offered all eight bytes, so only its own
        // restraint keeps it from writing past the first four.
        uint32_t value[2] = {0xdeadbeef, 0xdeadbeef};
        count = 0xdeadbeef;
        EXPECT_EQ(getter(registry.get(), &count, PROP_MAX_VALUE_SIZE, value, 8), 0);
        EXPECT_EQ(count, 4u);
        EXPECT_EQ(value[0], family.size);
        EXPECT_EQ(value[1], 0xdeadbeefu) << "only four bytes are written";
        EXPECT_EQ(interposer_->Calls("GetVersion"), 1u) << "each read asks GetVersion";
    }
}

TEST_F(ObjectTest, ReadyWithoutRootPathOpensNothing) {
    RegistryObject registry = Create();
    // Having no root path is not an error for a plain object. It becomes one when the clean flag
    // asks for work on the root key, as CleanWithoutRootKeyIsKeyNotOpen shows.
    EXPECT_EQ(registry.Ready(), 0);
    EXPECT_EQ(registry.RootHandle().value, nullptr);
    EXPECT_EQ(interposer_->KeysOpened(), 0u);
}

TEST_F(ObjectTest, ReadOnlyReadyOpensAnExistingKeyForReading) {
    // Declared before the object and so destroyed after it: the object lets go of its handles
    // before the scratch key goes out of scope.
    ScratchKey scratch;
    RegistryObject registry = Create();
    ASSERT_EQ(registry.SetRootPoint(scratch.RootText()), 0);
    // Drops the calls made by SetRootPoint, so the masks below come from Ready alone. The list of
    // open keys survives the reset, which is why the hive is still counted.
    interposer_->ResetCounts();
    EXPECT_EQ(registry.Ready(), 0);
    EXPECT_EQ(OpenMasks(*interposer_), std::vector<uint64_t>{KEY_READ});
    ASSERT_EQ(interposer_->OpenKeys().size(), 2u) << "the user hive and the root key";
    EXPECT_EQ(registry.RootHandle().value, interposer_->OpenKeys().back());
    EXPECT_EQ(registry.LastWinError().value, 0u);
}

TEST_F(ObjectTest, ReadOnlyReadyOfMissingKeyFailsWithOneTraceLine) {
    ScratchKey scratch;
    const std::string path = scratch.path() + "\\missing\\deeper";
    RegistryObject registry = Create();
    ASSERT_EQ(registry.SetRootPoint("hkcu\\" + path), 0);
    probe_.ClearTrace();

    EXPECT_EQ(registry.Ready(), ERR_KEY_NOT_FOUND);
    EXPECT_EQ(registry.LastWinError().value, 2u);
    EXPECT_EQ(registry.RootHandle().value, nullptr);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path));
    const auto lines = probe_.TraceLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 300u);
    EXPECT_EQ(lines[0].object, registry.get());
    EXPECT_EQ(lines[0].text, "reg\tFailed to open key " + path +
                                 ", error ERR_KEY_NOT_FOUND (0x8000d002) (werr 2)");
}

TEST_F(ObjectTest, WritableReadyCreatesTheKeyAndItsParents) {
    ScratchKey scratch;
    const std::string path = scratch.path() + "\\a\\b\\c";
    RegistryObject registry = Create();
    ASSERT_EQ(registry.SetReadOnly(false), 0);
    ASSERT_EQ(registry.SetRootPoint("hkcu\\" + path), 0);
    interposer_->ResetCounts();

    EXPECT_EQ(registry.Ready(), 0);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, path));
    EXPECT_EQ(OpenMasks(*interposer_), std::vector<uint64_t>{KEY_ALL_ACCESS});
    // One call is enough for three missing levels because RegCreateKeyExA creates the intermediate
    // keys itself.
    EXPECT_EQ(interposer_->Calls("RegCreateKeyExA"), 1u);
    EXPECT_NE(registry.RootHandle().value, nullptr);

    // The root key is a real key onto the new path: a value set through it shows there.
    const DWORD data = 0x12345678;
    ASSERT_EQ(RegSetValueExA(registry.RootHandle().value, "probe", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&data), sizeof(data)),
              ERROR_SUCCESS);
    DWORD read = 0;
    DWORD size = sizeof(read);
    // Reads by full path from the user hive instead of through the object's handle, which proves
    // where the key really is.
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, path.c_str(), "probe", RRF_RT_REG_DWORD, nullptr,
                           &read, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(read, data);

    // Wine's reg tool, a client of its own, sees the new key and the value.
    const RegToolResult query = RunRegTool("query \"HKCU\\" + path + "\" /v probe");
    EXPECT_EQ(query.exitCode, 0) << query.output;
    EXPECT_NE(query.output.find("0x12345678"), std::string::npos) << query.output;
}

TEST_F(ObjectTest, ReadyOfAnExistingKeyOnAWritableObjectOpensIt) {
    ScratchKey scratch;
    RegSetValueExA(scratch.key(), "kept", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
    RegistryObject registry = Create();
    ASSERT_EQ(registry.SetReadOnly(false), 0);
    ASSERT_EQ(registry.SetRootPoint(scratch.RootText()), 0);
    EXPECT_EQ(registry.Ready(), 0);
    EXPECT_EQ(RegQueryValueExA(scratch.key(), "kept", nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS)
        << "opening an existing key changes nothing in it";
}

TEST_F(ObjectTest, ReadyReportsAccessDenied) {
    ScratchKey scratch;
    RegistryObject registry = Create();
    ASSERT_EQ(registry.SetReadOnly(false), 0);
    ASSERT_EQ(registry.SetRootPoint(scratch.RootText()), 0);
    // A writable object goes through RegCreateKeyExA even when the key exists, so this is the call
    // to refuse. Failing RegOpenKeyExA would not be noticed here.
    interposer_->FailCall("RegCreateKeyExA", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(registry.Ready(), ERR_ACCESS_DENIED);
    EXPECT_EQ(registry.LastWinError().value, 5u);
    EXPECT_EQ(registry.RootHandle().value, nullptr);
}

TEST_F(ObjectTest, CleanWhileReadOnlyKeepsTheRootOpenAndFails) {
    ScratchKey scratch;
    RegSetValueExA(scratch.key(), "kept", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
    RegistryObject registry = Create();
    // The object is still read-only by default. Ready opens the root first and only then refuses
    // to clean, so the status is a failure although a handle is held. No Win32 call failed, hence
    // the last error of 0 below.
    ASSERT_EQ(registry.SetClean(1), 0);
    ASSERT_EQ(registry.SetRootPoint(scratch.RootText()), 0);
    interposer_->ResetCounts();

    EXPECT_EQ(registry.Ready(), ERR_READ_ONLY);
    EXPECT_EQ(OpenMasks(*interposer_), std::vector<uint64_t>{KEY_READ});
    EXPECT_NE(registry.RootHandle().value, nullptr) << "the root key stays open for reading";
    EXPECT_EQ(registry.LastWinError().value, 0u);
    EXPECT_EQ(RegQueryValueExA(scratch.key(), "kept", nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // The fixture checks that closing the object closes that key once.
}

TEST_F(ObjectTest, CleanWithoutRootKeyIsKeyNotOpen) {
    RegistryObject registry = Create();
    ASSERT_EQ(registry.SetReadOnly(false), 0);
    ASSERT_EQ(registry.SetClean(1), 0);
    EXPECT_EQ(registry.Ready(), ERR_KEY_NOT_OPEN);
}

TEST_F(ObjectTest, CloseAfterFailedReadyFreesThePathAndClosesTheOwnedHive) {
    ScratchKey scratch;
    RegistryObject registry = Create();
    ASSERT_EQ(registry.SetRootPoint(scratch.RootText() + "\\missing"), 0);
    ASSERT_EQ(interposer_->OpenKeys().size(), 1u) << "the user hive, opened through the token";
    // Setting the root path already took a hive handle and a heap block. A failed Ready releases
    // neither, so both are left for Close.
    const HKEY hive = interposer_->OpenKeys().front();
    EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), 1u) << "the root path";

    EXPECT_EQ(registry.Ready(), ERR_KEY_NOT_FOUND);
    interposer_->ResetCounts();
    EXPECT_EQ(registry.Close(), 0);
    EXPECT_TRUE(interposer_->OpenKeys().empty());
    ASSERT_EQ(interposer_->Calls("RegCloseKey"), 1u) << "the hive only: no root key was opened";
    EXPECT_EQ(interposer_->Log().back().key, hive);
}

TEST_F(ObjectTest, CloseAfterReadyClosesTheReadyKeyOnce) {
    ScratchKey scratch;
    RegistryObject registry = Create();
    ASSERT_EQ(registry.SetRootPoint(scratch.RootText()), 0);
    ASSERT_EQ(registry.Ready(), 0);
    // Saved now because Close gives the handle up, and the log of closed keys must be compared
    // with it afterwards.
    const HKEY root = registry.RootHandle().value;
    interposer_->ResetCounts();
    EXPECT_EQ(registry.Close(), 0);
    std::vector<HKEY> closed;
    for (const CallRecord& call : interposer_->Log()) {
        if (call.function == "RegCloseKey") {
            closed.push_back(call.key);
        }
    }
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0], root) << "the ready key first, then the owned hive";
    EXPECT_TRUE(interposer_->OpenKeys().empty());
}

TEST_F(ObjectTest, OpenKeyReservedNullsItsKeyAndResetsTheLastError) {
    RegistryObject registry = Create();
    uint32_t count = 0;
    // Provokes a non-zero last error (234, ERROR_MORE_DATA) first. Without it the reset to 0 could
    // not be told from a value that was never set.
    interposer_->FailCall("RegQueryInfoKeyA", 1, ERROR_MORE_DATA);
    ASSERT_EQ(registry.GetKeyCount(&count, HKEY_CURRENT_USER), ERR_BUFFER_TOO_SMALL);
    ASSERT_EQ(registry.LastWinError().value, 234u);

    // A non-null start value shows that the method writes null itself. The later call with a null
    // pointer shows that the out parameter may be omitted.
    HKEY key = reinterpret_cast<HKEY>(0xdeadbeef);
    EXPECT_EQ(registry.OpenKeyReserved(&key), ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(registry.LastWinError().value, 0u);
    EXPECT_EQ(registry.OpenKeyReserved(nullptr), ERR_NOT_IMPLEMENTED);
}

TEST_F(ObjectTest, ReservedNoOpChangesNothingNotEvenTheLastError) {
    RegistryObject registry = Create();
    uint32_t count = 0;
    // Leaves 5 (ERROR_ACCESS_DENIED) behind. OpenKeyReserved would clear it, whereas ReservedNoOp
    // must keep it and make no registry call.
    interposer_->FailCall("RegQueryInfoKeyA", 1, ERROR_ACCESS_DENIED);
    ASSERT_EQ(registry.GetKeyCount(&count, HKEY_CURRENT_USER), ERR_ACCESS_DENIED);
    interposer_->ResetCounts();
    EXPECT_EQ(registry.ReservedNoOp(), 0);
    EXPECT_EQ(registry.LastWinError().value, 5u);
    EXPECT_TRUE(interposer_->Log().empty());
}

}  // namespace
}  // namespace win32_reg::test
