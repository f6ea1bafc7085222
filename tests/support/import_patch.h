// Redirects the import address table slots through which a loaded module calls one imported
// function, for the life of one object.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace win32_reg::test {

// One import address table slot of a loaded module.
struct ImportSlot {
    void** address = nullptr;  // the slot in the module's image
    void* value = nullptr;     // what the slot held when it was found
};

// Every slot of `module` that imports `function` (matched by name, case-sensitively) from a DLL
// named `dll` (case-insensitively, with or without ".dll"; empty for any DLL). Descriptors
// without a name table are matched by comparing slot values with the DLL's export of that name.
std::vector<ImportSlot> FindImportSlots(HMODULE module, std::string_view function,
                                        std::string_view dll = {});

// Points every slot that imports `function` at `replacement` and puts the old values and the
// page protection back on destruction. Patches of one function must end in reverse order of
// their start (scoped objects do).
class ImportPatch {
  public:
    ImportPatch() = default;
    ImportPatch(HMODULE module, std::string_view function, const void* replacement,
                std::string_view dll = {});
    ~ImportPatch();

    ImportPatch(ImportPatch&& other) noexcept;
    ImportPatch& operator=(ImportPatch&& other) noexcept;
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    // True while at least one slot is redirected.
    bool ok() const { return !slots_.empty(); }
    // Why nothing was patched; empty when ok().
    const std::string& error() const { return error_; }
    // What the first slot held before the patch: the function the module really calls.
    void* original() const { return slots_.empty() ? nullptr : slots_.front().value; }
    template <class Function>
    Function original_as() const {
        return reinterpret_cast<Function>(original());
    }
    size_t slot_count() const { return slots_.size(); }

    // Puts the old values back now; the destructor then does nothing.
    void Restore();

  private:
    std::vector<ImportSlot> slots_;
    std::string error_;
};

}  // namespace win32_reg::test
