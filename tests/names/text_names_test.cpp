// Text in every language through every read path: in ANSI form (type 9, raw reads, buffer
// objects) it is the exact code-page form of what the registry holds or refused; as wide text
// it is always exact. A name reaches the same value through the ANSI and the wide paths.
#include <cstring>

#include "names/names_fixture.h"
#include "frame/host/system.h"
#include "tessel/client/buffer_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

constexpr uint32_t NO_FORM = ERROR_NO_UNICODE_TRANSLATION;
constexpr char FILL = 'x';

struct TextType {
    const char* label;
    DWORD type;
    uint32_t reported;  // the id a raw read reports
};
const TextType TEXT_TYPES[] = {
    {"REG_SZ", REG_SZ, value_type::AnsiText},
    {"REG_EXPAND_SZ", REG_EXPAND_SZ, value_type::AnsiText},
    // No host type: the requested id stays.
    {"REG_MULTI_SZ", REG_MULTI_SZ, value_type::Default},
};

// The stored data: the text and its zero (REG_MULTI_SZ: one more zero).
std::wstring StoredText(const CatalogName& name, DWORD type) {
    std::wstring text = L"text " + name.wide;
    text.push_back(L'\0');
    if (type == REG_MULTI_SZ) {
        text.push_back(L'\0');
    }
    return text;
}

class TextNamesTest : public NamesTest {
  protected:
    void Put(const std::wstring& name, DWORD type, const std::wstring& data) {
        ASSERT_EQ(
            RegSetValueExW(top(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(2 * data.size())),
            ERROR_SUCCESS);
    }
};

TEST_F(TextNamesTest, AnsiReadsGiveTheExactFormOrRefuse) {
    RegistryObject registry = Object(false);
    for (const TextType& type : TEXT_TYPES) {
        for (const CatalogName& name : Catalog()) {
            SCOPED_TRACE(std::string(type.label) + " " + name.label);
            const std::wstring stored = StoredText(name, type.type);
            Put(L"text", type.type, stored);
            const std::optional<std::string> ansi = AnsiOf(stored);

            // Raw, as type 9 and as the default raw read, by name and by index.
            for (uint32_t requested : {value_type::AnsiText, value_type::Default}) {
                for (bool byIndex : {false, true}) {
                    char buffer[600];
                    std::memset(buffer, FILL, sizeof buffer);
                    uint32_t size = UNTOUCHED;
                    uint32_t reported = requested;
                    const tessel::Status status =
                        byIndex ? registry.GetValueByIndex(&size, nullptr, 0, &reported, buffer,
                                                           sizeof buffer)
                                : registry.GetValue(&size, nullptr, "text", &reported, buffer,
                                                    sizeof buffer);
                    if (ansi) {
                        EXPECT_EQ(status, 0);
                        EXPECT_EQ(size, ansi->size());
                        EXPECT_EQ(std::string(buffer, ansi->size()), *ansi);
                        EXPECT_EQ(reported,
                                  type.reported == value_type::Default ? requested : type.reported);
                    } else {
                        EXPECT_EQ(status, ERR_UNEXPECTED);
                        EXPECT_EQ(registry.LastWinError().value, NO_FORM);
                        EXPECT_EQ(size, 0u);
                        EXPECT_EQ(reported, requested);
                        // Nothing of a best fit is left for the caller.
                        for (char c : buffer) {
                            ASSERT_TRUE(c == FILL || c == '\0');
                        }
                    }
                }
            }

            // A buffer object.
            tessel::BufferObject object(host_.root(), tessel::BufferObject::Kind::Inline256);
            uint32_t size = UNTOUCHED;
            uint32_t reported = value_type::Buffer;
            const tessel::Status status =
                registry.GetValue(&size, nullptr, "text", &reported, object.get(), 0);
            if (ansi) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(object.bytes().data()),
                                      object.bytes().size()),
                          *ansi);
            } else {
                EXPECT_EQ(status, ERR_UNEXPECTED);
                EXPECT_EQ(registry.LastWinError().value, NO_FORM);
                EXPECT_EQ(object.bytes().size(), 0u);
            }

            // Wide text is exact in every code page: into a caller's buffer, a string object
            // and a TextRecord.
            if (type.type != REG_MULTI_SZ) {
                wchar_t wide[300];
                uint32_t wideType = value_type::WideText;
                uint32_t wideSize = 0;
                EXPECT_EQ(
                    registry.GetValue(&wideSize, nullptr, "text", &wideType, wide, sizeof wide), 0);
                EXPECT_EQ(std::wstring(wide, wideSize / 2), stored);

                const std::wstring text = stored.substr(0, stored.size() - 1);
                tessel::Object string = host_.CreateString(u"before");
                TextRecord record = {string, 0, 0};
                uint32_t stringType = value_type::StringObject;
                EXPECT_EQ(registry.GetValue(nullptr, nullptr, "text", &stringType, &record, 0), 0);
                EXPECT_EQ(host_.StringText(string), std::u16string(text.begin(), text.end()));
                host_.CloseObject(string);

                TextRecord plain = {};
                ASSERT_EQ(tessel::SysMemAlloc(host_.root(), &plain.text, 2), 0);
                plain.capacity = 2;
                stringType = value_type::StringObject;
                EXPECT_EQ(registry.GetValue(nullptr, nullptr, "text", &stringType, &plain, 0), 0);
                EXPECT_EQ(plain.usedCount, 2 * stored.size());
                EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(plain.text), stored.size()),
                          stored);
                tessel::SysMemFree(host_.root(), plain.text);
            }
        }
    }
}

// An ANSI name names one value, whichever path takes it: the wide paths convert it as the
// ANSI registry functions do.
TEST_F(TextNamesTest, OneNameOneValueOnEveryPath) {
    RegistryObject registry = Object(true);
    for (const CatalogName& name : Catalog()) {
        const std::optional<std::string> ansi = AnsiOf(name.wide);
        if (!ansi) {
            continue;
        }
        SCOPED_TRACE(name.label);
        const std::string first = "through the ANSI path";
        ASSERT_EQ(registry.SetValue(nullptr, ansi->c_str(), value_type::AnsiText, first.c_str(), 0),
                  0);
        const std::wstring second = L"through the wide path " + name.wide;
        ASSERT_EQ(
            registry.SetValue(nullptr, ansi->c_str(), value_type::WideText, second.c_str(), 0), 0);
        EXPECT_EQ(ValueNames(top()), std::vector<std::string>{Utf8(name.wide)});
        EXPECT_EQ(ReadStored(top(), Utf8(name.wide)),
                  WideValue(std::u16string(second.begin(), second.end())));
        wchar_t wide[300];
        uint32_t type = value_type::WideText;
        uint32_t size = 0;
        EXPECT_EQ(registry.GetValue(&size, nullptr, ansi->c_str(), &type, wide, sizeof wide), 0);
        EXPECT_EQ(std::wstring(wide, size / 2 - 1), second);
        EXPECT_EQ(registry.DeleteValue(nullptr, ansi->c_str()), 0);
        EXPECT_TRUE(ValueNames(top()).empty());
    }
}

}  // namespace
}  // namespace win32_reg::test
