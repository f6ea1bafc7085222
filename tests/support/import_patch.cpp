/*
 * Redirects a loaded module's calls to an imported function by overwriting pointers in its import
 * address table, and later puts the old pointers back. FindImportSlots walks the import
 * descriptors of the mapped image and returns the matching slots with the values they hold. The
 * ImportPatch constructor writes the replacement into them and records each slot written; Restore,
 * which the destructor also runs, writes the recorded values back. A failed construction leaves
 * its reason in error_ and no recorded slots.
 */
#include "support/import_patch.h"

#include <cstring>
#include <utility>

namespace win32_reg::test {
namespace {

bool SameDllName(std::string_view imported, std::string_view wanted) {
    if (wanted.empty()) {
        return true;
    }
    auto equal = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && _strnicmp(a.data(), b.data(), a.size()) == 0;
    };
    if (equal(imported, wanted)) {
        return true;
    }
    constexpr std::string_view extension = ".dll";
    // Lets the wanted name omit its extension: "kernel32" matches "KERNEL32.dll", 8 + 4 = 12
    // characters. The length test comes first, so substr cannot start past the end and throw.
    return imported.size() == wanted.size() + extension.size() &&
           equal(imported.substr(0, wanted.size()), wanted) &&
           equal(imported.substr(wanted.size()), extension);
}

const IMAGE_IMPORT_DESCRIPTOR* FirstImportDescriptor(const BYTE* base) {
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return nullptr;
    }
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    // The header states how many directory entries it carries. The import entry has index 1, so
    // with a count of 1 or less it must not be read.
    if (nt->Signature != IMAGE_NT_SIGNATURE ||
        nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) {
        return nullptr;
    }
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0 || imports.Size == 0) {
        return nullptr;
    }
    return reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
}

// Writes one pointer into a slot that may sit on a read-only page, keeping the protection.
// A slot of a module that is no longer mapped is left alone.
bool WriteSlot(void** slot, void* value) {
    MEMORY_BASIC_INFORMATION page{};
    if (VirtualQuery(slot, &page, sizeof page) == 0 || page.State != MEM_COMMIT) {
        return false;
    }
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) {
        return false;
    }
    *slot = value;
    // VirtualProtect fails when it has nowhere to store the previous protection, so this variable
    // is needed although its value is not.
    DWORD ignored = 0;
    VirtualProtect(slot, sizeof *slot, protection, &ignored);
    return true;
}

}  // namespace

std::vector<ImportSlot> FindImportSlots(HMODULE module, std::string_view function,
                                        std::string_view dll) {
    std::vector<ImportSlot> found;
    if (module == nullptr || function.empty()) {
        return found;
    }
    auto* base = reinterpret_cast<BYTE*>(module);
    for (auto* descriptor = FirstImportDescriptor(base);
         descriptor != nullptr && descriptor->Name != 0; ++descriptor) {
        const char* dllName = reinterpret_cast<const char*>(base + descriptor->Name);
        if (!SameDllName(dllName, dll)) {
            continue;
        }
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        // The two tables run in parallel: entry i here names the function whose address is in
        // slots[i]. The loader overwrites the slots with addresses, so the names survive only in
        // this table.
        if (descriptor->OriginalFirstThunk != 0) {
            auto* names =
                reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
            for (size_t i = 0; names[i].u1.AddressOfData != 0; ++i) {
                // An import by ordinal holds a number where the others hold the offset of a name,
                // so it has to be skipped before that offset is followed.
                if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) {
                    continue;
                }
                auto* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
                if (std::string_view(reinterpret_cast<const char*>(byName->Name)) == function) {
                    auto* slot = reinterpret_cast<void**>(&slots[i].u1.Function);
                    // The value saved is what the slot holds now. A second patch on the same slot
                    // saves the first one's replacement, so stacked patches must be undone newest
                    // first.
                    found.push_back({slot, *slot});
                }
            }
            continue;
        }
        // Without a name table only the bound addresses are left to compare.
        HMODULE exporter = GetModuleHandleA(dllName);
        if (exporter == nullptr) {
            continue;
        }
        // GetProcAddress needs a terminated string, which a string_view does not guarantee.
        const std::string name(function);
        auto* target = reinterpret_cast<void*>(GetProcAddress(exporter, name.c_str()));
        if (target == nullptr) {
            continue;
        }
        for (size_t i = 0; slots[i].u1.Function != 0; ++i) {
            auto* slot = reinterpret_cast<void**>(&slots[i].u1.Function);
            // A slot that already holds a replacement differs from the exported address and is not
            // found this way.
            if (*slot == target) {
                found.push_back({slot, *slot});
            }
        }
    }
    return found;
}

ImportPatch::ImportPatch(HMODULE module, std::string_view function, const void* replacement,
                         std::string_view dll) {
    std::string what(function);
    if (!dll.empty()) {
        what.append(" from ").append(dll);
    }
    if (module == nullptr || replacement == nullptr) {
        error_ = "cannot patch " + what + ": no module or no replacement";
        return;
    }
    std::vector<ImportSlot> slots = FindImportSlots(module, function, dll);
    if (slots.empty()) {
        error_ = "the module does not import " + what;
        return;
    }
    for (const ImportSlot& slot : slots) {
        if (!WriteSlot(slot.address, const_cast<void*>(replacement))) {
            error_ = "cannot make the import slot of " + what + " writable";
            Restore();
            return;
        }
        // Recorded only after the write succeeded, so if the third slot fails, Restore puts back
        // just the first two.
        slots_.push_back(slot);
    }
}

ImportPatch::~ImportPatch() {
    Restore();
}

// Emptying the source's list keeps its destructor from undoing a patch that now belongs to this
// object.
ImportPatch::ImportPatch(ImportPatch&& other) noexcept
    : slots_(std::exchange(other.slots_, {})), error_(std::move(other.error_)) {}

ImportPatch& ImportPatch::operator=(ImportPatch&& other) noexcept {
    if (this != &other) {
        // The slots held so far are put back before their list is replaced; afterwards their old
        // values would be lost.
        Restore();
        slots_ = std::exchange(other.slots_, {});
        error_ = std::move(other.error_);
    }
    return *this;
}

void ImportPatch::Restore() {
    for (const ImportSlot& slot : slots_) {
        WriteSlot(slot.address, slot.value);
    }
    // Clearing makes a repeated call do nothing, as when the destructor follows a constructor that
    // has already rolled back.
    slots_.clear();
}

}  // namespace win32_reg::test
