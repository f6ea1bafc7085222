// The enumerators and every by-index method over keys and values named in every language:
// a name handed out names its own entry, and a method acts on the entry at its index or
// refuses (ERR_UNEXPECTED, last error ERROR_NO_UNICODE_TRANSLATION) with nothing changed.
#include <cstring>
#include <map>
#include <set>

#include "names/names_fixture.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

constexpr uint32_t NO_FORM = ERROR_NO_UNICODE_TRANSLATION;
constexpr char FILL = 'x';

// Prefilled with 'x' so that a test can tell which bytes a call wrote. After a read of "Plain",
// bytes 0 to 5 hold the text and its zero, and bytes 6 to 599 must still be 'x'.
struct Buffer {
    Buffer() { std::memset(bytes, FILL, sizeof bytes); }
    bool FilledFrom(size_t from) const {
        for (size_t i = from; i < sizeof bytes; ++i) {
            if (bytes[i] != FILL) {
                return false;
            }
        }
        return true;
    }
    // Compares the terminating zero as well as the text, then requires the rest to be untouched.
    // The text and its zero must fit in the 600 bytes, as the comparison has no bound of its own.
    bool Holds(const std::string& text) const {
        return std::memcmp(bytes, text.c_str(), text.size() + 1) == 0 &&
               FilledFrom(text.size() + 1);
    }
    char bytes[600];
};

// The entries of a key in the registry's order, by the test program's wide enumeration.
std::vector<std::wstring> WideNames(HKEY key, bool values) {
    return values ? WideValueNames(key) : WideSubKeyNames(key);
}

// The reference points into the catalogue's static vector, which IdOf relies on. A name that isn't
// found is a non-fatal failure, and the caller goes on with the first entry.
const CatalogName& Entry(const std::wstring& wide) {
    for (const CatalogName& name : Catalog()) {
        if (name.wide == wide) {
            return name;
        }
    }
    ADD_FAILURE() << "no catalogue name " << Utf8(wide);
    return Catalog().front();
}

uint32_t IdOf(const std::wstring& wide) {
    return static_cast<uint32_t>(&Entry(wide) - Catalog().data());
}

// The REG_DWORD a key's value holds, read with the wide API.
std::optional<uint32_t> DwordOf(HKEY key, const std::wstring& name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    // Data longer than four bytes makes the query itself fail. Shorter data of another type would
    // pass it, hence the check of the type.
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
        return std::nullopt;
    }
    return value;
}

class IndexNamesTest : public NamesTest {
  protected:
    // Every catalogue name as a sub-key (with its "id") and as a REG_DWORD value of its id.
    void SetUp() override {
        NamesTest::SetUp();
        // A fatal assertion leaves only the function it is in, so a failed base set-up has to be
        // caught here before top() is used.
        if (HasFatalFailure()) {
            return;
        }
        for (const CatalogName& name : Catalog()) {
            // The id follows the catalogue, not the registry's order, so reading it back shows
            // which entry a call really reached.
            MakeKey(top(), name.wide, IdOf(name.wide));
            MakeDword(top(), name.wide, IdOf(name.wide));
        }
    }

    uint32_t LastError(const RegistryObject& registry) const {
        return registry.LastWinError().value;
    }
};

TEST_F(IndexNamesTest, EnumeratorsHandOutTheExactFormOrRefuse) {
    RegistryObject registry = Object(false);
    for (bool values : {false, true}) {
        const std::vector<std::wstring> names = WideNames(top(), values);
        // Fatal, because a missing or extra entry would make the indexes below meaningless.
        ASSERT_EQ(names.size(), Catalog().size());
        for (uint32_t index = 0; index < names.size(); ++index) {
            const CatalogName& name = Entry(names[index]);
            SCOPED_TRACE(std::string(values ? "value " : "key ") + name.label);
            const std::optional<std::string> ansi = AnsiOf(name.wide);

            Buffer buffer;
            uint32_t size = UNTOUCHED;
            const tessel::Status status =
                values ? registry.GetValueNameByIndex(&size, nullptr, index, buffer.bytes,
                                                      sizeof buffer.bytes)
                       : registry.GetKeyNameByIndex(&size, nullptr, index, buffer.bytes,
                                                    sizeof buffer.bytes);
            // The size query has to give the same answer as the full read, including a refusal
            // where the name has no exact form.
            uint32_t query = UNTOUCHED;
            const tessel::Status queryStatus =
                values ? registry.GetValueNameByIndex(&query, nullptr, index, nullptr, 0)
                       : registry.GetKeyNameByIndex(&query, nullptr, index, nullptr, 0);
            if (ansi) {
                EXPECT_EQ(status, 0);
                // The size counts the terminating zero, so "Plain" gives 6. GetKeyName differs: on
                // a successful read it reports the length without the zero.
                EXPECT_EQ(size, ansi->size() + 1);
                EXPECT_TRUE(buffer.Holds(*ansi)) << std::string(buffer.bytes, 16);
                EXPECT_EQ(queryStatus, 0);
                EXPECT_EQ(query, ansi->size() + 1);
            } else {
                EXPECT_EQ(status, ERR_UNEXPECTED);
                EXPECT_EQ(queryStatus, ERR_UNEXPECTED);
                EXPECT_EQ(LastError(registry), NO_FORM);
                // No best fit reaches the caller: a sub-key's buffer has its first byte
                // cleared before the registry is asked, a value's buffer is left alone.
                EXPECT_TRUE(buffer.FilledFrom(values ? 0 : 1)) << std::string(buffer.bytes, 16);
                if (!values) {
                    EXPECT_EQ(buffer.bytes[0], '\0');
                }
            }
        }
    }
}

TEST_F(IndexNamesTest, NamesHandedOutNameTheirOwnEntries) {
    RegistryObject registry = Object(false);
    for (uint32_t index = 0; index < Catalog().size(); ++index) {
        char name[600];
        // A refused name has nothing to feed back. Which names may be refused is checked by the
        // enumerator test above.
        if (registry.GetKeyNameByIndex(nullptr, nullptr, index, name, sizeof name) != 0) {
            continue;
        }
        const std::wstring wide = WideNames(top(), false)[index];
        SCOPED_TRACE(Entry(wide).label);
        HKEY key = nullptr;
        ASSERT_EQ(registry.OpenKey(&key, nullptr, name, 0), 0);
        uint32_t type = value_type::U32;
        uint32_t id = UNTOUCHED;
        uint32_t size = 0;
        EXPECT_EQ(registry.GetValue(&size, key, "id", &type, &id, sizeof id), 0);
        EXPECT_EQ(id, IdOf(wide));
        EXPECT_EQ(registry.CloseKey(key), 0);
    }
    for (uint32_t index = 0; index < Catalog().size(); ++index) {
        char name[600];
        if (registry.GetValueNameByIndex(nullptr, nullptr, index, name, sizeof name) != 0) {
            continue;
        }
        const std::wstring wide = WideNames(top(), true)[index];
        SCOPED_TRACE(Entry(wide).label);
        uint32_t type = value_type::U32;
        uint32_t value = UNTOUCHED;
        uint32_t size = 0;
        // The null key stands for the object's own root, the top key, where SetUp put the values.
        EXPECT_EQ(registry.GetValue(&size, nullptr, name, &type, &value, sizeof value), 0);
        EXPECT_EQ(value, IdOf(wide));
    }
}

TEST_F(IndexNamesTest, ReadsAndOpensByIndexReachTheEntryAtTheIndex) {
    RegistryObject registry = Object(false);
    // Sub-keys and values are enumerated separately, so the same index may stand for different
    // names in the two lists.
    const std::vector<std::wstring> keys = WideNames(top(), false);
    const std::vector<std::wstring> values = WideNames(top(), true);
    for (uint32_t index = 0; index < Catalog().size(); ++index) {
        {
            const CatalogName& name = Entry(values[index]);
            SCOPED_TRACE(std::string("value ") + name.label);
            uint32_t type = value_type::U32;
            uint32_t data = UNTOUCHED;
            uint32_t size = UNTOUCHED;
            const tessel::Status status =
                registry.GetValueByIndex(&size, nullptr, index, &type, &data, sizeof data);
            // The data is a plain number that needs no conversion, so a refusal here comes from
            // the entry's name alone.
            if (ExactHere(name)) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(data, IdOf(values[index]));
                EXPECT_EQ(type, value_type::U32);
            } else {
                EXPECT_EQ(status, ERR_UNEXPECTED);
                EXPECT_EQ(LastError(registry), NO_FORM);
                // A refused read sets the size to 0 but leaves the data and the requested type as
                // they were.
                EXPECT_EQ(data, UNTOUCHED);
                EXPECT_EQ(size, 0u);
                EXPECT_EQ(type, value_type::U32);
            }
        }
        {
            const CatalogName& name = Entry(keys[index]);
            SCOPED_TRACE(std::string("key ") + name.label);
            // The handle starts as a marker, so the null expected after a refusal must have been
            // stored by the call.
            HKEY key = KeyValue(UNTOUCHED);
            const tessel::Status status = registry.OpenKeyByIndex(&key, nullptr, index, 0);
            if (ExactHere(name)) {
                // Fatal, because the lines below need an open key. The id is then read with the
                // wide API, so the check doesn't depend on the module's own reads.
                ASSERT_EQ(status, 0);
                EXPECT_EQ(DwordOf(key, L"id"), IdOf(keys[index]));
                EXPECT_EQ(registry.CloseKey(key), 0);
            } else {
                EXPECT_EQ(status, ERR_UNEXPECTED);
                EXPECT_EQ(LastError(registry), NO_FORM);
                EXPECT_EQ(key, nullptr);
            }
        }
    }
}

TEST_F(IndexNamesTest, WritesByIndexChangeTheEntryAtTheIndexOrNothing) {
    RegistryObject registry = Object(true);
    const std::vector<std::wstring> values = WideNames(top(), true);
    for (uint32_t index = 0; index < values.size(); ++index) {
        const CatalogName& name = Entry(values[index]);
        SCOPED_TRACE(name.label);
        // Written numbers start at 1000 and ids end at 9, so the two can't be confused: index 3
        // writes 1003.
        const uint32_t written = 1000 + index;
        const tessel::Status status =
            registry.SetValueByIndex(nullptr, index, value_type::U32, &written, sizeof written, 0);
        EXPECT_EQ(status, ExactHere(name) ? 0 : ERR_UNEXPECTED);
        if (!ExactHere(name)) {
            EXPECT_EQ(LastError(registry), NO_FORM);
        }
        // Every value holds its id but this one, which holds what was written when the
        // write went through.
        EXPECT_EQ(WideNames(top(), true), values) << "no value added or removed";
        for (const std::wstring& other : values) {
            const uint32_t expected =
                other == values[index] && ExactHere(name) ? written : IdOf(other);
            EXPECT_EQ(DwordOf(top(), other), expected) << Utf8(other);
        }
        // Puts the id back through the wide API, which works for names without an exact form too.
        // The next round relies on every value holding its id again.
        MakeDword(top(), values[index], IdOf(values[index]));
    }
}

// From the last index down, so that a deletion moves no entry still to come.
TEST_F(IndexNamesTest, DeletionsByIndexRemoveTheEntryAtTheIndexOrNothing) {
    RegistryObject registry = Object(true);
    for (bool values : {true, false}) {
        std::vector<std::wstring> remaining = WideNames(top(), values);
        // The test comes before the decrement, so ten entries are visited as 9 down to 0 and the
        // unsigned index never wraps inside the body.
        for (uint32_t index = static_cast<uint32_t>(remaining.size()); index-- > 0;) {
            // A copy, because the erase below would shift or destroy the string a reference
            // pointed to.
            const std::wstring wide = remaining[index];
            const CatalogName& name = Entry(wide);
            SCOPED_TRACE(std::string(values ? "value " : "key ") + name.label);
            const tessel::Status status = values ? registry.DeleteValueByIndex(nullptr, index)
                                                 : registry.DeleteKeyByIndex(nullptr, index);
            if (ExactHere(name)) {
                EXPECT_EQ(status, 0);
                remaining.erase(remaining.begin() + index);
            } else {
                EXPECT_EQ(status, ERR_UNEXPECTED);
                EXPECT_EQ(LastError(registry), NO_FORM);
            }
            // Comparing the whole list shows that the right entry went and that a refusal removed
            // nothing, not even an entry named like the best fit.
            EXPECT_EQ(WideNames(top(), values), remaining);
        }
        // Wine's reg sees the same: what stayed is there, what went is not.
        const std::wstring exported = ExportText();
        for (const CatalogName& name : Catalog()) {
            // A value is looked for as "Plain"=dword: and a key as the end of its section header,
            // \Plain]. The delimiters keep a name from matching inside a longer one.
            const std::wstring entry =
                values ? L"\"" + name.wide + L"\"=dword:" : L"\\" + name.wide + L"]";
            // Names with an exact form were deleted and the others must remain: under 1252 five go
            // and five stay, under 65001 none stay.
            EXPECT_EQ(exported.find(entry) != std::wstring::npos, !ExactHere(name)) << name.label;
        }
    }
}

}  // namespace
}  // namespace win32_reg::test
