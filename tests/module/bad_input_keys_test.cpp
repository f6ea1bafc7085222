// Every key argument of every method, given each kind of handle a caller can get wrong: a
// closed handle, a key of the caller's own, each predefined hive as the platform defines it,
// each hive number with zero upper bits, and the handle with all bits set. Each call gets a
// status; none crashes, leaks or closes what is not its to close.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "frame/status.h"
#include "support/bad_input_fixture.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;

struct KeySweep {
    // A call that is right in every other argument.
    std::function<Status(HKEY key)> call;
    Status root;                     // null: the object's root key
    std::optional<Status> foreign;   // the test's own key (unset: the root's status)
    Status closed = ERR_UNEXPECTED;  // the registry's ERROR_INVALID_HANDLE
    uint32_t closedError = ERROR_INVALID_HANDLE;
    std::optional<Status> predefined;  // unset: whatever the hive gives
    std::optional<Status> allBits;     // unset: whatever the registry gives
    Status zeroExtended = ERR_KEY_NOT_FOUND;
    // The key is the first the method hands the registry, so that a refused key makes no
    // registry call at all and a predefined hive reaches the registry unchanged.
    bool keyFirst = true;
    // The object whose PROP_LAST_WIN_ERROR tells of the key.
    const RegistryObject* errorsOf = nullptr;
    HKEY foreignKey = nullptr;
    // Handle errors that a case of this kind makes on purpose (closing what the module never
    // opened).
    size_t closingErrors = 0;
};

class KeyArgumentTest : public BadInputTest {
  protected:
    void Sweep(KeySweep sweep) {
        const RegistryObject& errorsOf = sweep.errorsOf != nullptr ? *sweep.errorsOf : registry_;
        const HKEY foreignKey = sweep.foreignKey != nullptr ? sweep.foreignKey : foreign_;
        for (const KeyArgument& argument : KeyArguments(foreignKey)) {
            const bool predefined = argument.kind == KeyKind::Predefined;
            if (predefined) {
                ShieldHives(*interposer_);
            }
            size_t handleErrors = 0;
            if (argument.kind == KeyKind::Closed || argument.kind == KeyKind::Predefined ||
                argument.kind == KeyKind::AllBits) {
                handleErrors = sweep.closingErrors;
            }
            RunCase(
                argument.name,
                [&] {
                    const HKEY key = argument.Make(src_);
                    const Status status = sweep.call(key);
                    switch (argument.kind) {
                        case KeyKind::Root:
                            EXPECT_EQ(status, sweep.root);
                            break;
                        case KeyKind::Closed:
                            EXPECT_EQ(status, sweep.closed);
                            EXPECT_EQ(LastError(errorsOf), sweep.closedError);
                            break;
                        case KeyKind::Foreign:
                            EXPECT_EQ(status, sweep.foreign.value_or(sweep.root));
                            break;
                        case KeyKind::Predefined:
                            if (sweep.predefined) {
                                EXPECT_EQ(status, *sweep.predefined);
                            }
                            if (sweep.keyFirst && RegistryCalls(*interposer_) > 0) {
                                EXPECT_EQ(FirstKeyArgument(*interposer_), key)
                                    << "the hive reaches the registry unchanged";
                            }
                            break;
                        case KeyKind::ZeroExtended:
                            EXPECT_EQ(status, sweep.zeroExtended);
                            if (sweep.keyFirst) {
                                EXPECT_EQ(RegistryCalls(*interposer_), 0u)
                                    << interposer_->LogText();
                                EXPECT_EQ(LastError(errorsOf), 0u);
                            }
                            break;
                        case KeyKind::AllBits:
                            if (sweep.allBits) {
                                EXPECT_EQ(status, *sweep.allBits);
                            }
                            break;
                    }
                    EXPECT_LT(status, 0x7fffffff) << "a status came back";
                },
                handleErrors);
            if (predefined) {
                UnshieldHives(*interposer_);
            }
        }
    }

    // A call that opens a key into a sentinel out key: null after a failure, else a key that
    // is closed again.
    std::function<Status(HKEY)> Opens(std::function<Status(HKEY* out, HKEY key)> open) {
        return [this, open](HKEY key) {
            HKEY out = KeyValue(UNTOUCHED);
            Status status = open(&out, key);
            if (Failed(status)) {
                EXPECT_EQ(out, nullptr) << "a failed open hands out null";
            } else {
                EXPECT_NE(out, nullptr);
                EXPECT_EQ(registry_.CloseKey(out), 0);
            }
            return status;
        };
    }

    // A call that counts the sub-keys or values into a sentinel: left alone where the key is
    // refused, 1 of each below the root key.
    std::function<Status(HKEY)> Counts(Status (RegistryObject::*count)(uint32_t*, HKEY) const) {
        return [this, count](HKEY key) {
            uint32_t n = UNTOUCHED;
            Status status = (registry_.*count)(&n, key);
            if (status == ERR_KEY_NOT_FOUND) {
                EXPECT_EQ(n, UNTOUCHED) << "a refused key leaves the count alone";
            } else if (!Failed(status) && key == nullptr) {
                EXPECT_EQ(n, 1u);
            }
            return status;
        };
    }

    // A 64-byte caller buffer for names and values.
    GuardedBuffer buffer_{64};
};

TEST_F(KeyArgumentTest, OpenKey) {
    Sweep({.call =
               Opens([&](HKEY* out, HKEY key) { return registry_.OpenKey(out, key, "Deeper", 0); }),
           .root = ERR_KEY_NOT_FOUND,
           .foreign = 0});
}

TEST_F(KeyArgumentTest, OpenKeyByIndex) {
    Sweep({.call =
               Opens([&](HKEY* out, HKEY key) { return registry_.OpenKeyByIndex(out, key, 0, 0); }),
           .root = 0});
}

// The module closes what it is given: a key of the caller's own is adopted for it. Closing a
// handle the module never opened (closed, a hive, all bits) is a handle error by the
// interposer's account.
TEST_F(KeyArgumentTest, CloseKey) {
    HKEY own = OpenOwn("Src\\Sub");
    Sweep({.call =
               [&](HKEY key) {
                   if (key == own) {
                       interposer_->Adopt(own);
                   }
                   return registry_.CloseKey(key);
               },
           .root = ERR_BAD_PARAMETER,
           .foreign = 0,
           .foreignKey = own,
           .closingErrors = 1});
    EXPECT_EQ(RegQueryInfoKeyA(registry_.RootHandle().value, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS)
        << "the root key stays open";
}

TEST_F(KeyArgumentTest, GetKeyName) {
    Sweep({.call =
               [&](HKEY key) {
                   uint32_t size = UNTOUCHED;
                   std::memset(buffer_.data(), GuardedBuffer::SENTINEL, buffer_.capacity());
                   Status status = registry_.GetKeyName(&size, key, buffer_.data(), buffer_.size());
                   if (Failed(status)) {
                       EXPECT_EQ(size, 0u);
                       EXPECT_EQ(buffer_.Extent(), 0u) << "nothing written";
                   } else {
                       EXPECT_EQ(size, std::strlen(buffer_.data()));
                       EXPECT_EQ(buffer_.Extent(), size + 1);
                   }
                   EXPECT_TRUE(buffer_.GuardsIntact());
                   return status;
               },
           .root = 0,
           .closedError = 0,  // the native query leaves the last error alone
           .predefined = ERR_UNEXPECTED,
           .allBits = ERR_UNEXPECTED});
}

TEST_F(KeyArgumentTest, GetKeyNameByIndex) {
    Sweep({.call =
               [&](HKEY key) {
                   uint32_t size = UNTOUCHED;
                   std::memset(buffer_.data(), GuardedBuffer::SENTINEL, buffer_.capacity());
                   Status status =
                       registry_.GetKeyNameByIndex(&size, key, 0, buffer_.data(), buffer_.size());
                   if (!Failed(status)) {
                       EXPECT_EQ(size, std::strlen(buffer_.data()) + 1);
                       EXPECT_EQ(buffer_.Extent(), size);
                   } else if (status == ERR_KEY_NOT_FOUND) {
                       EXPECT_EQ(size, 0u);
                   }
                   EXPECT_TRUE(buffer_.GuardsIntact());
                   return status;
               },
           .root = 0});
}

TEST_F(KeyArgumentTest, GetValue) {
    Sweep({.call =
               [&](HKEY key) {
                   uint32_t size = UNTOUCHED;
                   uint32_t type = 9;
                   std::memset(buffer_.data(), GuardedBuffer::SENTINEL, buffer_.capacity());
                   Status status = registry_.GetValue(&size, key, "Inner", &type, buffer_.data(),
                                                      buffer_.size());
                   if (Failed(status) && status != ERR_BUFFER_TOO_SMALL) {
                       EXPECT_EQ(size, 0u);
                       EXPECT_EQ(type, 9u) << "the requested type stays";
                   } else {
                       EXPECT_LE(size, buffer_.size());
                       EXPECT_LE(buffer_.Extent(), size);
                   }
                   EXPECT_TRUE(buffer_.GuardsIntact());
                   return status;
               },
           .root = 0,
           .foreign = 0});
}

TEST_F(KeyArgumentTest, GetValueByIndex) {
    Sweep({.call =
               [&](HKEY key) {
                   uint32_t size = UNTOUCHED;
                   uint32_t type = 9;
                   std::memset(buffer_.data(), GuardedBuffer::SENTINEL, buffer_.capacity());
                   Status status = registry_.GetValueByIndex(&size, key, 0, &type, buffer_.data(),
                                                             buffer_.size());
                   if (Failed(status) && status != ERR_BUFFER_TOO_SMALL) {
                       EXPECT_EQ(size, 0u);
                   } else if (!Failed(status)) {
                       EXPECT_LE(buffer_.Extent(), size);
                   }
                   EXPECT_TRUE(buffer_.GuardsIntact());
                   return status;
               },
           .root = 0});
}

TEST_F(KeyArgumentTest, GetValueNameByIndex) {
    Sweep({.call =
               [&](HKEY key) {
                   uint32_t size = UNTOUCHED;
                   std::memset(buffer_.data(), GuardedBuffer::SENTINEL, buffer_.capacity());
                   Status status =
                       registry_.GetValueNameByIndex(&size, key, 0, buffer_.data(), buffer_.size());
                   if (!Failed(status)) {
                       EXPECT_EQ(size, std::strlen(buffer_.data()) + 1);
                       EXPECT_EQ(buffer_.Extent(), size);
                   }
                   EXPECT_TRUE(buffer_.GuardsIntact());
                   return status;
               },
           .root = 0});
}

TEST_F(KeyArgumentTest, SetValue) {
    Sweep({.call =
               [&](HKEY key) {
                   const uint32_t value = 0x01020304;
                   Status status = registry_.SetValue(key, "Written", 4, &value, 4);
                   return status;
               },
           .root = 0,
           .predefined = ERR_ACCESS_DENIED});
    EXPECT_EQ(DwordValue(src_, "Written"), 0x01020304u);
    EXPECT_EQ(DwordValue(foreign_, "Written"), 0x01020304u);
}

TEST_F(KeyArgumentTest, SetValueByIndex) {
    Sweep({.call = [&](HKEY key) { return registry_.SetValueByIndex(key, 0, 9, "new", 4, 0); },
           .root = 0});
    EXPECT_EQ(TextValue(src_, "Inner"), "new");
    EXPECT_EQ(TextValue(foreign_, "Inner"), "new");
}

TEST_F(KeyArgumentTest, GetKeyCount) {
    Sweep({.call = Counts(&RegistryObject::GetKeyCount), .root = 0});
}

TEST_F(KeyArgumentTest, GetValueCount) {
    Sweep({.call = Counts(&RegistryObject::GetValueCount), .root = 0});
}

TEST_F(KeyArgumentTest, DeleteKey) {
    Sweep({.call = [&](HKEY key) { return registry_.DeleteKey(key, "Deeper"); },
           .root = ERR_KEY_NOT_FOUND,
           .foreign = 0});
    EXPECT_FALSE(KeyExists(foreign_, "Deeper"));
}

// A leading backslash: refused on every predefined hive before any registry call (the classes
// hive would open the name without it, and "\\" the hive itself); below any other key the
// registry finds no such key.
TEST_F(KeyArgumentTest, DeleteKeyWithALeadingBackslash) {
    for (const char* name : {"\\Deeper", "\\", "\\\\"}) {
        SCOPED_TRACE(name);
        Sweep({.call = [&](HKEY key) { return registry_.DeleteKey(key, name); },
               .root = ERR_KEY_NOT_FOUND,
               .predefined = ERR_BAD_PARAMETER});
        // Should the module walk a hive all the same, nothing of it goes.
        ShieldHives(*interposer_);
        for (HKEY hive : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            interposer_->ResetCounts();
            EXPECT_EQ(registry_.DeleteKey(hive, name), ERR_BAD_PARAMETER);
            EXPECT_EQ(RegistryCalls(*interposer_), 0u) << interposer_->LogText();
            EXPECT_EQ(LastError(registry_), 0u);
        }
        UnshieldHives(*interposer_);
    }
    EXPECT_TRUE(KeyExists(src_, "Sub"));
    EXPECT_TRUE(KeyExists(foreign_, "Deeper"));
}

// Index 0 of the root is Sub, which has a sub-key of its own: the registry refuses.
TEST_F(KeyArgumentTest, DeleteKeyByIndex) {
    Sweep({.call = [&](HKEY key) { return registry_.DeleteKeyByIndex(key, 0); },
           .root = ERR_ACCESS_DENIED,
           .foreign = 0});
    EXPECT_TRUE(KeyExists(src_, "Sub"));
    EXPECT_FALSE(KeyExists(foreign_, "Deeper"));
}

TEST_F(KeyArgumentTest, DeleteValue) {
    Sweep({.call = [&](HKEY key) { return registry_.DeleteValue(key, "Inner"); },
           .root = 0,
           .foreign = 0});
    EXPECT_FALSE(HasValue(src_, "Inner"));
    EXPECT_FALSE(HasValue(foreign_, "Inner"));
}

TEST_F(KeyArgumentTest, DeleteValueByIndex) {
    Sweep({.call = [&](HKEY key) { return registry_.DeleteValueByIndex(key, 0); },
           .root = 0,
           .foreign = 0});
    EXPECT_FALSE(HasValue(src_, "Inner"));
    EXPECT_FALSE(HasValue(foreign_, "Inner"));
}

TEST_F(KeyArgumentTest, CopyKeySourceKey) {
    Sweep({.call = [&](HKEY key) { return registry_.CopyKey(key, destination_.get(), nullptr); },
           .root = 0});
    EXPECT_EQ(TextValue(dst_, "Inner"), "sub") << "the foreign key was copied last";
    EXPECT_TRUE(KeyExists(dst_, "Sub\\Deeper"));
}

TEST_F(KeyArgumentTest, CopyKeyDestinationKey) {
    Sweep({.call = [&](HKEY key) { return registry_.CopyKey(foreign_, destination_.get(), key); },
           .root = 0,
           .keyFirst = false,
           .errorsOf = &destination_,
           .foreignKey = foreignDestination_});
    EXPECT_EQ(TextValue(dst_, "Inner"), "sub");
    EXPECT_EQ(TextValue(foreignDestination_, "Inner"), "sub");
    EXPECT_TRUE(KeyExists(foreignDestination_, "Deeper"));
}

// Each case on an object of its own, ready on Src, whose root key the call replaces and
// closes.
TEST_F(KeyArgumentTest, SetRootKey) {
    Sweep({.call =
               [&](HKEY key) {
                   RegistryObject object = ReadyOn("Src", false);
                   Status status = object.SetRootKey(key, 1);
                   auto [pathStatus, path] = object.RootPoint();
                   EXPECT_EQ(pathStatus, 0);
                   if (!Failed(status)) {
                       EXPECT_EQ(path, "Sub");
                       EXPECT_EQ(object.RootHandle().value, key);
                   } else {
                       EXPECT_EQ(path, scratch_.path() + "\\Src") << "the old path stays";
                   }
                   return status;
               },
           .root = ERR_UNEXPECTED,
           .foreign = 0,
           .closedError = 0,
           .predefined = ERR_UNEXPECTED,
           .allBits = ERR_UNEXPECTED,
           .zeroExtended = ERR_UNEXPECTED,
           .keyFirst = false});
}

}  // namespace
}  // namespace win32_reg::test
