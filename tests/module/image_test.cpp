// The built image: no export table, the metadata block, the version resource and the
// manifest, read back through the resource API of a loaded copy of the module.
#include <windows.h>
#include <bcrypt.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "support/file_version.h"
#include "support/module_fixture.h"

namespace win32_reg::test {
namespace {

// The module mapped as a data file: resources and headers only, nothing runs.
class ImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        image_ = LoadLibraryExW(ModulePath().c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(image_, nullptr) << "cannot map " << ModulePath().string();
    }
    // Runs even when the assertion in SetUp fails, so the handle can still be null here.
    void TearDown() override {
        if (image_ != nullptr) {
            FreeLibrary(image_);
        }
    }

    // Returns an empty span when the resource does not exist. The bytes belong to the mapped image
    // and are valid until TearDown frees it; LoadResource's handle needs no release. The type
    // comes first here, while FindResourceW takes the name first.
    std::span<const std::byte> Resource(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = FindResourceW(image_, name, type);
        if (found == nullptr) {
            return {};
        }
        HGLOBAL loaded = LoadResource(image_, found);
        auto* bytes = static_cast<const std::byte*>(LockResource(loaded));
        return {bytes, SizeofResource(image_, found)};
    }

    HMODULE image_ = nullptr;
};

// Copies the bytes because offsets in the block need not be aligned: the third property below
// starts at offset 127.
uint32_t U32(std::span<const std::byte> bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// The length is given by the caller, so zero bytes inside the range are part of the text and can
// be compared.
std::string_view Text(std::span<const std::byte> bytes, size_t offset, size_t size) {
    return {reinterpret_cast<const char*>(bytes.data() + offset), size};
}

// Checks its calls with EXPECT, since ASSERT cannot be used in a function that returns a value.
std::array<std::byte, 16> Md5(std::span<const std::byte> bytes) {
    std::array<std::byte, 16> digest{};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    EXPECT_EQ(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0), 0);
    BCRYPT_HASH_HANDLE hash = nullptr;
    // With no buffer passed for the hash object, CNG allocates it itself and BCryptDestroyHash
    // releases it.
    EXPECT_EQ(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0), 0);
    // The parameter is not const, but the data is only read, so the cast is harmless to the mapped
    // image.
    EXPECT_EQ(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<std::byte*>(bytes.data())),
                             static_cast<ULONG>(bytes.size()), 0),
              0);
    EXPECT_EQ(BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()), 16, 0), 0);
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return digest;
}

TEST(ImageHeaders, IsA64BitDllWithoutExportTable) {
    // Maps the module as a full image without calling its entry point or loading its imports. The
    // handle is then the plain base address, which the header arithmetic below needs; a handle
    // from a resource-only mapping has flag bits set in it.
    HMODULE module = LoadLibraryExW(ModulePath().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(module, nullptr);
    auto* base = reinterpret_cast<const BYTE*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_NE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL, 0);
    EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    const IMAGE_DATA_DIRECTORY& exports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    EXPECT_EQ(exports.VirtualAddress, 0u);
    EXPECT_EQ(exports.Size, 0u);
    // With no exports to look up by name, the image must at least have an entry point for the
    // loader to call.
    EXPECT_NE(nt->OptionalHeader.AddressOfEntryPoint, 0u);
    FreeLibrary(module);
}

TEST_F(ImageTest, MetadataBlockHasTheRegistrationDataAndItsDigest) {
    auto block = Resource(MAKEINTRESOURCEW(10) /* RT_RCDATA */, MAKEINTRESOURCEW(1));
    // 151 bytes of data and a 16-byte digest. Stopping here on another size keeps the fixed
    // offsets below inside the block.
    ASSERT_EQ(block.size(), 167u);

    // The length is passed because a string_view built from the literal alone would end before the
    // zero that belongs to the block.
    EXPECT_EQ(Text(block, 0, 7), std::string_view("Tessel\0", 7));
    EXPECT_EQ(Text(block, 7, 9), std::string_view("metadata\0", 9));
    struct Field {
        size_t offset;
        uint32_t value;
    };
    // Sixteen values of four bytes fill offsets 16 to 79, from the end of the two texts (7 + 9 =
    // 16) to the first property at 80.
    const Field header[] = {
        {16, 20}, {20, 1}, {24, 0},  {28, 0},           {32, 6}, {36, 0xFFFFFFF4u},
        {40, 36}, {44, 4}, {48, 6},  {52, 0},           {56, 1}, {60, 100},
        {64, 0},  {68, 0}, {72, 13}, {76, 0xFFFFFFF4u},
    };
    for (const Field& field : header) {
        EXPECT_EQ(U32(block, field.offset), field.value) << "at offset " << field.offset;
    }

    // The four constant properties, in the property table's order.
    size_t at = 80;
    // Each property is an id, a byte count and then that many bytes, without padding. The walk
    // therefore goes 80, 92, 127, 139 and ends at 151.
    EXPECT_EQ(U32(block, at), 0x21a00082u);
    EXPECT_EQ(U32(block, at + 4), 4u);
    EXPECT_EQ(U32(block, at + 8), 1u);
    at += 12;
    EXPECT_EQ(U32(block, at), 0x20900083u);
    // 26 characters and the terminating zero.
    EXPECT_EQ(U32(block, at + 4), 27u);
    EXPECT_EQ(Text(block, at + 8, 27), std::string_view("windows registry interface\0", 27));
    at += 8 + 27;
    EXPECT_EQ(U32(block, at), 0x20401002u);
    EXPECT_EQ(U32(block, at + 4), 4u);
    EXPECT_EQ(U32(block, at + 8), 260u);
    at += 12;
    EXPECT_EQ(U32(block, at), 0x20601004u);
    EXPECT_EQ(U32(block, at + 4), 4u);
    EXPECT_EQ(U32(block, at + 8), 1u);
    at += 12;
    // Ties the walk to the digest: the properties must end exactly where the trailer begins.
    ASSERT_EQ(at, 151u);

    // The digest covers all bytes before it, so a change to any field above also changes the
    // trailer.
    const auto digest = Md5(block.first(151));
    EXPECT_EQ(std::memcmp(digest.data(), block.data() + 151, 16), 0)
        << "the trailer is not the MD5 digest of bytes 0 to 150";
}

TEST_F(ImageTest, CarriesAVersionResourceAndAnAsInvokerManifest) {
    auto version = Resource(MAKEINTRESOURCEW(16) /* RT_VERSION */, MAKEINTRESOURCEW(1));
    // The fixed version data is wrapped in a header and followed by texts, so the resource must be
    // larger than the structure alone.
    ASSERT_GT(version.size(), sizeof(VS_FIXEDFILEINFO));
    // The version is the project's one version number, in the fixed part and in the texts.
    const std::optional<FileVersion> read = ReadFileVersion(ModulePath());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->fileType, static_cast<DWORD>(VFT_DLL));
    ExpectProjectVersion(*read);

    // Id 2 is the one Windows uses for the manifest of a DLL; a program's own manifest has id 1.
    auto manifest = Resource(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(2));
    ASSERT_FALSE(manifest.empty());
    const std::string_view text = Text(manifest, 0, manifest.size());
    // A plain byte search, so it depends on the spacing and the double quotes of the manifest as
    // well as on the level.
    EXPECT_NE(text.find("requestedExecutionLevel level=\"asInvoker\""), std::string_view::npos)
        << text;
}

}  // namespace
}  // namespace win32_reg::test
