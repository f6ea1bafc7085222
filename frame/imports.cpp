#include "frame/imports.h"

#include <cstdint>

namespace win32_reg {

tessel::FindSubstringFn FindSubstring = nullptr;
tessel::GetPlatformLevelFn GetPlatformLevel = nullptr;

namespace {

constexpr int TEXT_ROWS = 14;
constexpr int FIND_SUBSTRING_ROW = 9;
constexpr int GET_PLATFORM_LEVEL_ROW = 37;

// Destinations of the rows the module never calls. Their function ids are 0: the host fills
// them all the same and nothing reads them.
tessel::AnyFn unusedImports[IMPORT_ROWS];

uint64_t Address(const void* destination) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(destination));
}

struct ImportTableBuilder {
    tessel::ImportRow rows[IMPORT_ROWS + 1];
    ImportTableBuilder() : rows{} {
        for (int row = 0; row < IMPORT_ROWS; ++row) {
            rows[row].destination = Address(&unusedImports[row]);
            rows[row].exporter = row < TEXT_ROWS ? tessel::EXPORTER_TEXT : tessel::EXPORTER_SYSTEM;
            rows[row].function = 0;
        }
        rows[FIND_SUBSTRING_ROW].destination = Address(&FindSubstring);
        rows[FIND_SUBSTRING_ROW].function = tessel::FUNCTION_FIND_SUBSTRING;
        rows[GET_PLATFORM_LEVEL_ROW].destination = Address(&GetPlatformLevel);
        rows[GET_PLATFORM_LEVEL_ROW].function = tessel::FUNCTION_GET_PLATFORM_LEVEL;
    }
};

const ImportTableBuilder builder;

}  // namespace

const tessel::ImportRow* const importTable = builder.rows;

}  // namespace win32_reg
