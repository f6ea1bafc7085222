// ImportPatch on the fixture DLL: which slots it finds, what it writes and what it puts back.
#include <gtest/gtest.h>

#include <string>

#include "fixture/rig_fixture.h"
#include "support/import_patch.h"

namespace win32_reg::test {
namespace {

// Patches GetVersion in the import slots of a fixture DLL and watches the effect from both sides:
// RigVersion calls through the DLL, while a plain GetVersion call uses this program's own import
// and stays real. A slot found before patching keeps its address and its first value, so later
// checks compare the live pointer and its page protection with that snapshot. Patches restore on
// destruction, so most tests open an inner scope and look again after it. The last part hides the
// DLL's name table to force the lookup by bound address.
DWORD WINAPI NineFamilyVersion() {
    return 0x80000A04;
}
// A second answer, different from the first fake's, lets the nested test tell which replacement
// was reached.
DWORD WINAPI OtherVersion() {
    return 0x0105;
}

// GetProcAddress gives the address the loader binds into the slot, so it serves as the expected
// original value.
void* RealGetVersion() {
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetVersion"));
}

// A function that returns a value cannot use ASSERT, so a failed query is recorded and the zeroed
// info yields 0, which is no valid page protection.
DWORD Protection(const void* address) {
    MEMORY_BASIC_INFORMATION info{};
    EXPECT_NE(VirtualQuery(address, &info, sizeof info), 0u);
    return info.Protect;
}

TEST(ImportPatch, FindsTheSlotThroughTheNameTable) {
    std::vector<ImportSlot> slots = FindImportSlots(RigFixtureModule(), "GetVersion");
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].value, RealGetVersion());
    // The value is a copy taken during the search, while the address points at the live slot;
    // before any patch the two agree.
    EXPECT_EQ(*slots[0].address, slots[0].value);
}

TEST(ImportPatch, RedirectsTheCallAndPutsTheSlotBack) {
    const std::vector<ImportSlot> before = FindImportSlots(RigFixtureModule(), "GetVersion");
    ASSERT_EQ(before.size(), 1u);
    // Read before patching, because writing the slot may need a change of page protection, which
    // must be undone while the patch is still in force as well as after it.
    const DWORD protection = Protection(before[0].address);
    {
        ImportPatch patch(RigFixtureModule(), "GetVersion",
                          reinterpret_cast<const void*>(&NineFamilyVersion));
        ASSERT_TRUE(patch.ok()) << patch.error();
        EXPECT_TRUE(patch.error().empty());
        EXPECT_EQ(patch.slot_count(), 1u);
        EXPECT_EQ(patch.original(), RealGetVersion());
        // Calling through the saved pointer skips the fake, so it gives the real version even
        // while the slot is redirected.
        EXPECT_EQ(patch.original_as<DWORD(WINAPI*)()>()(), GetVersion());
        EXPECT_EQ(RigVersion(), 0x80000A04u);
        EXPECT_EQ(*before[0].address, reinterpret_cast<void*>(&NineFamilyVersion));
        EXPECT_EQ(Protection(before[0].address), protection);
    }
    // The destructor has run at the brace above, so the live slot must hold the value copied
    // before the patch.
    EXPECT_EQ(*before[0].address, before[0].value);
    EXPECT_EQ(Protection(before[0].address), protection);
    EXPECT_EQ(RigVersion(), GetVersion());
}

TEST(ImportPatch, AcceptsTheDllNameInAnyCaseWithOrWithoutExtension) {
    for (const char* dll : {"kernel32.dll", "KERNEL32.DLL", "Kernel32", "kernel32"}) {
        SCOPED_TRACE(dll);
        ImportPatch patch(RigFixtureModule(), "GetVersion",
                          reinterpret_cast<const void*>(&NineFamilyVersion), dll);
        EXPECT_TRUE(patch.ok()) << patch.error();
        EXPECT_EQ(RigVersion(), 0x80000A04u);
    }
    EXPECT_EQ(RigVersion(), GetVersion());
}

TEST(ImportPatch, ReportsWhatItCannotPatch) {
    struct Case {
        const char* label;
        HMODULE module;
        const char* function;
        const char* dll;
        const void* replacement;
        const char* message;
    };
    const void* fake = reinterpret_cast<const void*>(&NineFamilyVersion);
    // Rows differ in one argument from a patch that would work. The two prefix rows make sure that
    // names are compared whole: "kernel" must not match kernel32.dll, nor "GetVers" GetVersion.
    const Case cases[] = {
        {"not imported", RigFixtureModule(), "RegFlushKey", "", fake, "RegFlushKey"},
        {"no such function", RigFixtureModule(), "NoSuchFunction", "", fake, "NoSuchFunction"},
        {"imported from another DLL", RigFixtureModule(), "GetVersion", "advapi32.dll", fake,
         "GetVersion from advapi32.dll"},
        {"a prefix of the DLL name", RigFixtureModule(), "GetVersion", "kernel", fake,
         "GetVersion from kernel"},
        {"a prefix of the function name", RigFixtureModule(), "GetVers", "", fake, "GetVers"},
        {"no module", nullptr, "GetVersion", "", fake, "no module"},
        {"no replacement", RigFixtureModule(), "GetVersion", "", nullptr, "no replacement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ImportPatch patch(c.module, c.function, c.replacement, c.dll);
        EXPECT_FALSE(patch.ok());
        EXPECT_EQ(patch.slot_count(), 0u);
        EXPECT_EQ(patch.original(), nullptr);
        EXPECT_NE(patch.error().find(c.message), std::string::npos) << patch.error();
        // A refused patch must leave the DLL calling the real function while the failed object is
        // still alive.
        EXPECT_EQ(RigVersion(), GetVersion());
    }
}

// Ownership of the slot passes from patch to moved to target, and just the last owner may write
// the original back.
TEST(ImportPatch, MoveHandsOverTheRestore) {
    ImportPatch target;
    EXPECT_FALSE(target.ok());
    {
        ImportPatch patch(RigFixtureModule(), "GetVersion",
                          reinterpret_cast<const void*>(&NineFamilyVersion));
        ImportPatch moved(std::move(patch));
        EXPECT_FALSE(patch.ok());
        ASSERT_TRUE(moved.ok());
        target = std::move(moved);
        EXPECT_FALSE(moved.ok());
    }
    // Both inner objects were destroyed at the brace above. Had either restored the slot, the real
    // version would show here.
    EXPECT_EQ(RigVersion(), 0x80000A04u) << "the moved-from patches must not restore";
    EXPECT_EQ(target.original(), RealGetVersion());
    // Assigning an empty patch makes target give up the one it holds, which must put the slot back
    // at once and not at the end of the test.
    target = ImportPatch();
    EXPECT_EQ(RigVersion(), GetVersion()) << "assignment restores the slot it replaces";
}

TEST(ImportPatch, RestoreEndsThePatchEarly) {
    ImportPatch patch(RigFixtureModule(), "GetVersion",
                      reinterpret_cast<const void*>(&NineFamilyVersion));
    ASSERT_TRUE(patch.ok());
    patch.Restore();
    // ok() tells whether the patch is in force, not whether it once succeeded.
    EXPECT_FALSE(patch.ok());
    EXPECT_EQ(RigVersion(), GetVersion());
}

TEST(ImportPatch, NestedPatchesUnwindInOrder) {
    ImportPatch outer(RigFixtureModule(), "GetVersion",
                      reinterpret_cast<const void*>(&NineFamilyVersion));
    {
        ImportPatch inner(RigFixtureModule(), "GetVersion",
                          reinterpret_cast<const void*>(&OtherVersion));
        ASSERT_TRUE(inner.ok()) << inner.error();
        // The inner patch saves what it finds in the slot, here the outer fake. Its restore is
        // therefore right only while the outer patch is still in place, so nested patches have to
        // end in reverse order.
        EXPECT_EQ(inner.original(), reinterpret_cast<void*>(&NineFamilyVersion));
        EXPECT_EQ(RigVersion(), 0x0105u);
    }
    EXPECT_EQ(RigVersion(), 0x80000A04u);
    outer.Restore();
    EXPECT_EQ(RigVersion(), GetVersion());
}

// Clears the name table reference of the fixture's kernel32 descriptor for one test, as a
// linker that emits no name table leaves it.
class WithoutNameTable {
  public:
    WithoutNameTable() {
        auto* base = reinterpret_cast<BYTE*>(RigFixtureModule());
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        // The module is loaded, so offsets in its headers are relative to the base address and
        // need no translation through the section table.
        auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(
            base + nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
        // The descriptor array has no count; an entry whose Name is zero ends it.
        for (; descriptor->Name != 0; ++descriptor) {
            if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name), "kernel32.dll") ==
                0) {
                descriptor_ = descriptor;
                break;
            }
        }
        // With no descriptor found, the pointer stays null and the destructor writes nothing.
        if (descriptor_ == nullptr) {
            ADD_FAILURE() << "the fixture imports nothing from kernel32.dll";
            return;
        }
        // Saved before the write, since the descriptor is the only place that holds this value.
        saved_ = descriptor_->OriginalFirstThunk;
        Write(0);
    }
    ~WithoutNameTable() {
        if (descriptor_ != nullptr) {
            Write(saved_);
        }
    }
    // A copy would write the saved value back a second time, at a moment of its own.
    WithoutNameTable(const WithoutNameTable&) = delete;
    WithoutNameTable& operator=(const WithoutNameTable&) = delete;

  private:
    void Write(DWORD value) {
        DWORD protection = 0;
        // The page may be read-only, so it is made writable for the store and then set back. A
        // failed ASSERT leaves only this method, not the constructor that called it.
        ASSERT_TRUE(VirtualProtect(descriptor_, sizeof *descriptor_, PAGE_READWRITE, &protection));
        descriptor_->OriginalFirstThunk = value;
        VirtualProtect(descriptor_, sizeof *descriptor_, protection, &protection);
    }

    IMAGE_IMPORT_DESCRIPTOR* descriptor_ = nullptr;
    DWORD saved_ = 0;
};

TEST(ImportPatch, WithoutNameTableMatchesTheBoundAddress) {
    const std::vector<ImportSlot> named = FindImportSlots(RigFixtureModule(), "GetVersion");
    ASSERT_EQ(named.size(), 1u);
    // Declared after the named lookup, which needs the table, and before the patch below, which is
    // thus both made and undone without it.
    WithoutNameTable clear;

    const std::vector<ImportSlot> bound = FindImportSlots(RigFixtureModule(), "GetVersion");
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].address, named[0].address);
    {
        ImportPatch patch(RigFixtureModule(), "GetVersion",
                          reinterpret_cast<const void*>(&NineFamilyVersion), "kernel32.dll");
        ASSERT_TRUE(patch.ok()) << patch.error();
        EXPECT_EQ(RigVersion(), 0x80000A04u);
    }
    EXPECT_EQ(RigVersion(), GetVersion());

    // Not imported, though kernel32 exports it.
    ImportPatch absent(RigFixtureModule(), "GetTickCount",
                       reinterpret_cast<const void*>(&NineFamilyVersion));
    // With no names to read, a function is recognised by its address in a slot. GetTickCount has
    // an address in kernel32, but no slot of the fixture holds it.
    EXPECT_FALSE(absent.ok());
    ImportPatch unknown(RigFixtureModule(), "NoSuchFunction",
                        reinterpret_cast<const void*>(&NineFamilyVersion));
    EXPECT_FALSE(unknown.ok());
}

}  // namespace
}  // namespace win32_reg::test
