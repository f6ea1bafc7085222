// The client layer against a stand-in Registry interface registered by the test: each
// wrapper must reach its method position with its arguments in order, and the RAII types
// must close what they own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "frame/host/root.h"
#include "frame/host/tables.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "tessel/client/client_key.h"
#include "tessel/client/host_object.h"
#include "tessel/client/reg_key.h"
#include "tessel/client/registry_object.h"
#include "tessel/host.h"

namespace {

using namespace tessel;
using namespace win32_reg;

const HKEY OPENED_KEY = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x4321));

// A position of -1 means that no method has been called. The call count shows a second call, which
// position and arguments alone would hide.
struct Recorded {
    int position = -1;
    std::vector<uint64_t> arguments;
    int calls = 0;
};
// Global because the registered methods are plain functions without a place for test state. Tests
// assign a new value before the step they observe.
Recorded g_recorded;

// Turns pointers, handles and integers into one type so that a single vector holds any argument
// list. The branch must be if constexpr, since neither cast compiles for the other kind of type.
template <class T>
uint64_t Word(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<uintptr_t>(value);
    } else {
        return static_cast<uint64_t>(value);
    }
}

// Records its position and arguments; hands out OPENED_KEY through an HKEY* first argument.
template <int Position, class... A>
Status Record(Object, A... arguments) {
    g_recorded.position = Position;
    g_recorded.arguments = {Word(arguments)...};
    ++g_recorded.calls;
    if constexpr (sizeof...(A) > 0) {
        using First = std::tuple_element_t<0, std::tuple<A...>>;
        if constexpr (std::is_same_v<First, HKEY*>) {
            HKEY* out = std::get<0>(std::tuple<A...>(arguments...));
            if (out != nullptr) {
                *out = OPENED_KEY;
            }
        }
    }
    return 1000 + Position;
}

using U = uint32_t;
using Name = const char*;
const AnyFn METHODS[method_pos::Count] = {
    ToAnyFn(&Record<method_pos::OpenKey, HKEY*, HKEY, Name, U>),
    ToAnyFn(&Record<method_pos::OpenKeyByIndex, HKEY*, HKEY, U, U>),
    ToAnyFn(&Record<method_pos::OpenKeyReserved, HKEY*>),
    ToAnyFn(&Record<method_pos::CloseKey, HKEY>),
    ToAnyFn(&Record<method_pos::GetKeyName, U*, HKEY, char*, U, U>),
    ToAnyFn(&Record<method_pos::GetKeyNameByIndex, U*, HKEY, U, char*, U, U>),
    ToAnyFn(&Record<method_pos::GetValue, U*, HKEY, Name, U*, void*, U>),
    ToAnyFn(&Record<method_pos::GetValueByIndex, U*, HKEY, U, U*, void*, U>),
    ToAnyFn(&Record<method_pos::GetValueNameByIndex, U*, HKEY, U, char*, U>),
    ToAnyFn(&Record<method_pos::SetValue, HKEY, Name, U, const void*, U>),
    ToAnyFn(&Record<method_pos::SetValueByIndex, HKEY, U, U, const void*, U, U>),
    ToAnyFn(&Record<method_pos::GetKeyCount, U*, HKEY>),
    ToAnyFn(&Record<method_pos::GetValueCount, U*, HKEY>),
    ToAnyFn(&Record<method_pos::DeleteKey, HKEY, Name>),
    ToAnyFn(&Record<method_pos::DeleteKeyByIndex, HKEY, U>),
    ToAnyFn(&Record<method_pos::DeleteValue, HKEY, Name>),
    ToAnyFn(&Record<method_pos::DeleteValueByIndex, HKEY, U>),
    ToAnyFn(&Record<method_pos::Clean>),
    ToAnyFn(&Record<method_pos::CopyKey, HKEY, Object, HKEY>),
    ToAnyFn(&Record<method_pos::CopyKeyByName, Name, Object>),
    ToAnyFn(&Record<method_pos::SetRootKey, HKEY, U>),
    ToAnyFn(&Record<method_pos::SetRootStr, Name, U>),
    ToAnyFn(&Record<method_pos::ReservedNoOp>),
};

struct StandInRecord {
    int32_t readOnly;
    uint32_t clean;
    HKEY rootKey;
    char rootPoint[32];
};

// Answers in two steps: a null buffer asks for the size, a second call fetches the text. For
// "hklm\Software", 13 characters, the first count is 19 and the second 14 with the terminator.
Status RootPointGetter(Object o, uint32_t* count, uint32_t, void* buffer, uint32_t size) {
    const char* text = static_cast<StandInRecord*>(o->data)->rootPoint;
    uint32_t needed = static_cast<uint32_t>(std::strlen(text) + 1);
    *count = buffer == nullptr ? needed + 5 : needed;  // an upper bound first, as the module
    if (buffer == nullptr) {
        return 0;
    }
    // The needed count has already been stored, so it is reported with this error too.
    if (size < needed) {
        return ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, text, needed);
    return 0;
}

Status RootPointSetter(Object o, uint32_t* count, uint32_t, void* buffer, uint32_t size) {
    char* text = static_cast<StandInRecord*>(o->data)->rootPoint;
    // 32 is the length of rootPoint with its terminator. Turning 0 away also keeps size - 1 below
    // from wrapping.
    if (size == 0 || size > 32) {
        return ERR_BAD_PARAMETER;
    }
    std::memcpy(text, buffer, size);
    // Ends the text whatever the last byte received was. A size of 1 therefore stores the empty
    // string.
    text[size - 1] = '\0';
    *count = size - 1;
    return 0;
}

// The second column depends on the flags: the address of constant bytes, an offset into the
// record, or the value itself for PROP_MAX_NAME_LEN. The size 8 for the root handle fits a 64-bit
// build.
std::vector<PropertyRow> StandInProperties() {
    return {
        {PROP_INTERFACE_COMMENT, reinterpret_cast<uint64_t>(INTERFACE_COMMENT),
         sizeof INTERFACE_COMMENT, property_flags::ConstantBytes, nullptr, nullptr},
        {PROP_READ_ONLY, offsetof(StandInRecord, readOnly), 4, property_flags::FieldReadWrite,
         nullptr, nullptr},
        {PROP_MAX_NAME_LEN, MAX_NAME_LEN, 4, property_flags::TableValue, nullptr, nullptr},
        {PROP_CLEAN, offsetof(StandInRecord, clean), 4, property_flags::FieldReadWrite, nullptr,
         nullptr},
        {PROP_ROOT_POINT, 0, 0, property_flags::Accessors, &RootPointGetter, &RootPointSetter},
        {PROP_ROOT_HANDLE, offsetof(StandInRecord, rootKey), 8, property_flags::FieldReadOnly,
         nullptr, nullptr},
    };
}

class ClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_recorded = Recorded{};
        ASSERT_EQ(
            RootRegisterInterface(host_.root(), IID_REGISTRY, PLUGIN_ID, INTERFACE_VERSION, nullptr,
                                  0, METHODS, method_pos::Count, properties_.data(),
                                  static_cast<uint32_t>(properties_.size()), sizeof(StandInRecord)),
            0);
    }

    RegistryObject Create() {
        auto [status, object] = RegistryObject::Create(host_);
        EXPECT_EQ(status, 0);
        // The explicit move is needed because object is a structured binding, which a return
        // statement does not move from by itself.
        return std::move(object);
    }

    // Declared before host_ so that it is destroyed after it, and the rows exist for as long as
    // the host does.
    std::vector<PropertyRow> properties_ = StandInProperties();
    Host host_;
};

// A host without the registration gives a negative status and an empty object. Calls on that
// object must return an error and not reach for a method table.
TEST_F(ClientTest, CreateFailsCleanlyWithoutTheInterface) {
    Host bare;
    auto [status, object] = RegistryObject::Create(bare);
    EXPECT_LT(status, 0);
    EXPECT_FALSE(object);
    EXPECT_EQ(object.Clean(), ERR_BAD_PARAMETER);
    EXPECT_FALSE(object.ReadOnly().ok());
}

TEST_F(ClientTest, HostObjectClosesOnceAndMovesOwnership) {
    // A starting count, because the host may have live objects before the test makes its own.
    const size_t objects = host_.LiveObjects();
    Object raw = nullptr;
    {
        RegistryObject first = Create();
        raw = first.get();
        EXPECT_TRUE(host_.IsLive(raw));
        RegistryObject second = std::move(first);
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), raw);
        HostObject assigned;
        // Ownership passes from a RegistryObject to a plain HostObject. At the end of the scope
        // only this last holder may close the object; the two emptied ones must do nothing.
        assigned = std::move(second);
        EXPECT_EQ(assigned.get(), raw);
    }
    EXPECT_FALSE(host_.IsLive(raw));
    EXPECT_EQ(host_.LiveObjects(), objects);

    HostObject text(host_, host_.CreateString(u"abc"));
    Object released = text.Release();
    // After Release the wrapper owns nothing, so Close must leave the object alive. Closing it is
    // now up to the test.
    text.Close();
    EXPECT_TRUE(host_.IsLive(released));
    EXPECT_EQ(host_.CloseObject(released), 0);
}

TEST_F(ClientTest, PropertiesByName) {
    RegistryObject registry = Create();
    auto* record = static_cast<StandInRecord*>(registry.get()->data);
    record->rootKey = OPENED_KEY;

    EXPECT_EQ(registry.SetReadOnly(true), 0);
    EXPECT_EQ(record->readOnly, 1);
    EXPECT_TRUE(registry.ReadOnly().value);
    EXPECT_EQ(registry.SetClean(7), 0);
    EXPECT_EQ(registry.CleanFlag().value, 7u);
    EXPECT_EQ(registry.MaxNameLen().value, MAX_NAME_LEN);
    EXPECT_EQ(registry.RootHandle().value, OPENED_KEY);
    Result<std::string> comment = registry.InterfaceComment();
    EXPECT_EQ(comment.status, 0);
    EXPECT_EQ(comment.value, INTERFACE_COMMENT);

    EXPECT_EQ(registry.SetRootPoint("hklm\\Software"), 0);
    EXPECT_STREQ(record->rootPoint, "hklm\\Software");
    Result<std::string> point = registry.RootPoint();
    EXPECT_EQ(point.status, 0);
    EXPECT_EQ(point.value, "hklm\\Software");
    EXPECT_EQ(registry.SetRootPoint(""), 0);
    EXPECT_EQ(registry.RootPoint().value, "");

    EXPECT_EQ(registry.Flag2001().status, ERR_NOT_IMPLEMENTED);  // no such row here
}

TEST_F(ClientTest, EachMethodReachesItsPositionWithItsArguments) {
    RegistryObject registry = Create();
    const HKEY key = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x77));
    HKEY out = nullptr;
    uint32_t size = 0;
    uint32_t type = 0;
    char buffer[8];
    const char* name = "name";
    const Object other = host_.root();
    auto w = [](auto value) { return Word(value); };

    // The wrappers have different signatures, so each call is wrapped in a std::function without
    // parameters, next to the words expected to arrive.
    struct Case {
        int position;
        std::function<Status()> call;
        std::vector<uint64_t> arguments;
    };
    // The expected words follow the method's order, not the wrapper's call. GetKeyName is called
    // with four arguments and must deliver a fifth, 0, from its default; a null key in CopyKey
    // also arrives as 0.
    const Case cases[] = {
        {method_pos::OpenKey,
         [&] { return registry.OpenKey(&out, key, name, 1); },
         {w(&out), w(key), w(name), 1}},
        {method_pos::OpenKeyByIndex,
         [&] { return registry.OpenKeyByIndex(&out, key, 3, 1); },
         {w(&out), w(key), 3, 1}},
        {method_pos::OpenKeyReserved, [&] { return registry.OpenKeyReserved(&out); }, {w(&out)}},
        {method_pos::CloseKey, [&] { return registry.CloseKey(key); }, {w(key)}},
        {method_pos::GetKeyName,
         [&] { return registry.GetKeyName(&size, key, buffer, 8); },
         {w(&size), w(key), w(buffer), 8, 0}},
        {method_pos::GetKeyNameByIndex,
         [&] { return registry.GetKeyNameByIndex(&size, key, 2, buffer, 8, 5); },
         {w(&size), w(key), 2, w(buffer), 8, 5}},
        {method_pos::GetValue,
         [&] { return registry.GetValue(&size, key, name, &type, buffer, 8); },
         {w(&size), w(key), w(name), w(&type), w(buffer), 8}},
        {method_pos::GetValueByIndex,
         [&] { return registry.GetValueByIndex(&size, key, 4, &type, buffer, 8); },
         {w(&size), w(key), 4, w(&type), w(buffer), 8}},
        {method_pos::GetValueNameByIndex,
         [&] { return registry.GetValueNameByIndex(&size, key, 6, buffer, 8); },
         {w(&size), w(key), 6, w(buffer), 8}},
        {method_pos::SetValue,
         [&] { return registry.SetValue(key, name, 4, buffer, 4); },
         {w(key), w(name), 4, w(buffer), 4}},
        {method_pos::SetValueByIndex,
         [&] { return registry.SetValueByIndex(key, 9, 4, buffer, 4, 1); },
         {w(key), 9, 4, w(buffer), 4, 1}},
        {method_pos::GetKeyCount,
         [&] { return registry.GetKeyCount(&size, key); },
         {w(&size), w(key)}},
        {method_pos::GetValueCount,
         [&] { return registry.GetValueCount(&size, key); },
         {w(&size), w(key)}},
        {method_pos::DeleteKey, [&] { return registry.DeleteKey(key, name); }, {w(key), w(name)}},
        {method_pos::DeleteKeyByIndex,
         [&] { return registry.DeleteKeyByIndex(key, 2); },
         {w(key), 2}},
        {method_pos::DeleteValue,
         [&] { return registry.DeleteValue(key, name); },
         {w(key), w(name)}},
        {method_pos::DeleteValueByIndex,
         [&] { return registry.DeleteValueByIndex(key, 3); },
         {w(key), 3}},
        {method_pos::Clean, [&] { return registry.Clean(); }, {}},
        {method_pos::CopyKey,
         [&] { return registry.CopyKey(key, other, nullptr); },
         {w(key), w(other), 0}},
        {method_pos::CopyKeyByName,
         [&] { return registry.CopyKeyByName(name, other); },
         {w(name), w(other)}},
        {method_pos::SetRootKey, [&] { return registry.SetRootKey(key, 1); }, {w(key), 1}},
        {method_pos::SetRootStr, [&] { return registry.SetRootStr(name, 0); }, {w(name), 0}},
        {method_pos::ReservedNoOp, [&] { return registry.ReservedNoOp(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // Cleared for each case, so a wrapper that calls nothing shows position -1 and not the
        // previous result.
        g_recorded = Recorded{};
        EXPECT_EQ(c.call(), 1000 + c.position);
        EXPECT_EQ(g_recorded.position, c.position);
        // Comparing the vectors checks the number of arguments as well as their values and order.
        EXPECT_EQ(g_recorded.arguments, c.arguments);
    }
}

TEST_F(ClientTest, ClientKeyClosesThroughItsObject) {
    RegistryObject registry = Create();
    {
        ClientKey key(registry);
        EXPECT_EQ(registry.OpenKey(key.Out(), nullptr, "sub", 0), 1000 + method_pos::OpenKey);
        EXPECT_EQ(key.get(), OPENED_KEY);
        g_recorded = Recorded{};
    }
    EXPECT_EQ(g_recorded.calls, 1);
    EXPECT_EQ(g_recorded.position, method_pos::CloseKey);
    EXPECT_EQ(g_recorded.arguments, std::vector<uint64_t>{Word(OPENED_KEY)});

    g_recorded = Recorded{};
    {
        ClientKey key(registry, OPENED_KEY);
        ClientKey moved = std::move(key);
        EXPECT_EQ(moved.release(), OPENED_KEY);
    }
    EXPECT_EQ(g_recorded.calls, 0);
}

// Works on the real registry of the current user, so it needs write access there and removes its
// keys at the end.
TEST(RegKeyTest, CreatesOpensAndClosesRealKeys) {
    const char* path = "Software\\TesselHostTests\\RegKey";
    {
        // The scope closes the first handle before the key is opened again, so the value is read
        // back through a handle of its own.
        RegKey created;
        ASSERT_EQ(created.Create(HKEY_CURRENT_USER, path), ERROR_SUCCESS);
        DWORD value = 0x2a;
        ASSERT_EQ(RegSetValueExA(created.get(), "v", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&value), 4),
                  ERROR_SUCCESS);
    }
    RegKey opened;
    ASSERT_EQ(opened.Open(HKEY_CURRENT_USER, path), ERROR_SUCCESS);
    DWORD value = 0;
    // In and out: the room in value on the way in, the number of bytes stored on return.
    DWORD size = 4;
    ASSERT_EQ(RegQueryValueExA(opened.get(), "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 0x2au);
    // Closed before the deletions below, since Windows keeps a deleted key until the last handle
    // to it is closed.
    opened.reset();
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.Open(HKEY_CURRENT_USER, "Software\\TesselHostTests\\Missing"),
              ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(opened);
    // The child goes first, because RegDeleteKeyA refuses a key that still has subkeys. Deleting
    // the parent also confirms that Create made the missing level of the path.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, path), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TesselHostTests"), ERROR_SUCCESS);
}

}  // namespace
