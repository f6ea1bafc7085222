// import of damaged files: reg export's file of a tree and the program's own JSON listing of it,
// cut, flipped, with lines doubled and dropped, very long lines, deep nesting, zero characters
// and broken UTF-8 or UTF-16, a few of these at a time. Every run ends on its own (no crash,
// no hang); a refused file writes nothing, and --dry-run refuses what the real run refuses;
// nothing is written outside the key the file goes to. The seed is printed, and each failure
// names the seed, the run and its damage: WIN32_REG_CLI_MUTATION_SEED replays them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "tree_views.h"

namespace win32_reg::test {
namespace {

constexpr int RUNS = 60;
constexpr DWORD LONGEST_RUN_MS = 60000;

StoredValue Text(std::u16string_view text) {
    return WideValue(text);
}

// Names and data in several scripts, hex data over lines, the default value, three levels.
const Tree TREE = {
    {u"", {{u"", Text(u"top")}, {u"Count", DwordValue(7)}}},
    {u"\u65e5\u672c\u8a9e",
     {{u"\u041f\u0440\u0438\u0432\u0435\u0442", BinaryValue(Pattern(90))},
      {u"Gr\u00fc\u00dfe", Text(u"w\u00f6rld \U0001F30D")}}},
    {u"\u65e5\u672c\u8a9e\\\u0141\u00f3d\u017a", {{u"q\"b\\", Text(u"a \"b\" \\ c")}}},
    {u"ASCII", {}},
};

unsigned MutationSeed() {
    if (const char* given = std::getenv("WIN32_REG_CLI_MUTATION_SEED")) {
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    }
    return static_cast<unsigned>(std::random_device{}());
}

// A file as text units: UTF-16 for a .reg file, bytes for the JSON listing.
template <class Unit>
class Damage {
  public:
    using Text = std::basic_string<Unit>;

    Damage(Text text, std::mt19937& random) : text_(std::move(text)), random_(random) {}

    // One damage picked at random; what it did, in words.
    std::string Any() {
        switch (Pick(8)) {
            case 0: {
                const size_t at = Pick(text_.size() + 1);
                text_.resize(at);
                return "cut at " + std::to_string(at);
            }
            case 1: {
                const size_t at = Pick(text_.size());
                const auto bits = static_cast<Unit>(1 + Pick(255));
                text_[at] = static_cast<Unit>(text_[at] ^ bits);
                return "unit " + std::to_string(at) + " xor " + std::to_string(bits);
            }
            case 2: {
                const auto [start, end] = Line();
                text_.insert(end, text_.substr(start, end - start));
                return "line at " + std::to_string(start) + " doubled";
            }
            case 3: {
                const auto [start, end] = Line();
                text_.erase(start, end - start);
                return "line at " + std::to_string(start) + " dropped";
            }
            case 4: {
                const size_t at = LineStart();
                const size_t length = 20000 + Pick(80000);
                Text line =
                    Units("\"") + Text(length, static_cast<Unit>('n')) + Units("\"=\"x\"\n");
                text_.insert(at, line);
                return "a line of " + std::to_string(length) + " units at " + std::to_string(at);
            }
            case 5:
                return Deep();
            case 6: {
                const size_t at = InsideName();
                text_.insert(at, 1, static_cast<Unit>(0));
                return "a zero unit at " + std::to_string(at);
            }
            default: {
                const size_t at = InsideName();
                // A lone surrogate in UTF-16, a byte that begins no UTF-8 sequence.
                text_.insert(at, 1, static_cast<Unit>(sizeof(Unit) == 2 ? 0xD800 : 0xFF));
                return "a unit of no character at " + std::to_string(at);
            }
        }
    }

    const Text& text() const { return text_; }

  private:
    size_t Pick(size_t count) {
        return count == 0 ? 0 : std::uniform_int_distribution<size_t>(0, count - 1)(random_);
    }
    static Text Units(std::string_view ascii) { return Text(ascii.begin(), ascii.end()); }
    // Mostly right after a quote or a bracket, inside a name, a key or a text; anywhere else
    // otherwise.
    size_t InsideName() {
        std::vector<size_t> starts;
        for (size_t i = 0; i < text_.size(); ++i) {
            if (text_[i] == static_cast<Unit>('"') || text_[i] == static_cast<Unit>('[')) {
                starts.push_back(i + 1);
            }
        }
        return starts.empty() || Pick(4) == 0 ? Pick(text_.size() + 1)
                                              : starts[Pick(starts.size())];
    }
    size_t LineStart() {
        const size_t at = Pick(text_.size() + 1);
        const size_t start = at == 0 ? 0 : text_.rfind(static_cast<Unit>('\n'), at - 1);
        return start == Text::npos ? 0 : (at == 0 ? 0 : start + 1);
    }
    std::pair<size_t, size_t> Line() {
        const size_t start = LineStart();
        const size_t end = text_.find(static_cast<Unit>('\n'), start);
        return {start, end == Text::npos ? text_.size() : end + 1};
    }
    // 600 levels below the first key, or 2000 levels of JSON keys.
    std::string Deep() {
        if constexpr (sizeof(Unit) == 2) {
            const size_t open = text_.find(static_cast<Unit>('['));
            const size_t close = text_.find(static_cast<Unit>(']'), open);
            if (open == Text::npos || close == Text::npos) {
                return "no key to nest below";
            }
            Text path = text_.substr(open + 1, close - open - 1);
            for (int level = 0; level < 600; ++level) {
                path += Units("\\d");
            }
            text_ += Units("\r\n[") + path + Units("]\r\n\"v\"=dword:00000001\r\n");
            return "a key 600 levels below the first";
        } else {
            const size_t at = text_.find("\"keys\":[");
            if (at == Text::npos) {
                return "no keys to nest in";
            }
            std::string nested;
            for (int level = 0; level < 2000; ++level) {
                nested += "{\"name\":\"d\",\"values\":[],\"keys\":[";
            }
            for (int level = 0; level < 2000; ++level) {
                nested += "]}";
            }
            text_.insert(at + 8, nested + (text_[at + 8] == ']' ? "" : ","));
            return "2000 levels of keys";
        }
    }

    Text text_;
    std::mt19937& random_;
};

class ImportMutationTest : public CliTest {
  protected:
    // Runs tessel-reg with a time limit; a run that does not end is ended and fails the test.
    ProgramResult RunBounded(const std::vector<std::string>& arguments) {
        std::vector<std::wstring> wide;
        for (const std::string& argument : arguments) {
            wide.push_back(WideFromUtf8(argument));
        }
        StartedProgram started = StartProgram(TesselRegPath(), wide);
        if (!started.started()) {
            ADD_FAILURE() << "tessel-reg did not start";
            return {};
        }
        if (WaitForSingleObject(started.process(), LONGEST_RUN_MS) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "tessel-reg " << Describe(arguments) << " did not end";
            TerminateProcess(started.process(), 99);
        }
        return started.Wait();
    }

    // One damaged file, imported with --dry-run and for real into Target, which holds the tree.
    void Check(const std::string& bytes, const std::string& what) {
        SCOPED_TRACE(what);
        RegDeleteTreeW(top(), L"Target");
        BuildTree(top(), Prefixed(TREE, u"Target"));
        const Tree before = SnapshotAt(top(), u"");
        const std::filesystem::path file = TempFile("damaged", bytes);
        const std::vector<std::string> import = {"import", file.string(), "--into",
                                                 Top() + "\\Target"};
        std::vector<std::string> dry = import;
        dry.push_back("--dry-run");
        const ProgramResult dryRun = RunBounded(dry);
        EXPECT_TRUE(SameTree(before, SnapshotAt(top(), u""))) << "--dry-run wrote";
        const ProgramResult real = RunBounded(import);
        const Tree after = SnapshotAt(top(), u"");
        // Exit 0, or 3 with one line: a crash ends otherwise, with nothing or more on stderr.
        for (const ProgramResult* result : {&dryRun, &real}) {
            EXPECT_TRUE(result->exitCode == 0 || result->exitCode == 3)
                << "exit " << result->exitCode << ": " << result->err.substr(0, 400);
            if (result->exitCode == 3) {
                EXPECT_TRUE(result->err.starts_with("tessel-reg: import: ") &&
                            result->err.find('\n') == result->err.size() - 1)
                    << result->err.substr(0, 400);
            }
        }
        EXPECT_EQ(dryRun.exitCode, real.exitCode) << dryRun.err << real.err;
        if (real.exitCode != 0) {
            // Refused before anything was written: no failure of a write, nothing changed.
            EXPECT_EQ(real.err.find("tessel-reg: import: ERR_"), std::string::npos)
                << "a write failed after the file passed: " << real.err.substr(0, 400);
            EXPECT_TRUE(SameTree(before, after)) << "a refused file wrote";
        }
        EXPECT_TRUE(SameTree(WithoutSubtree(before, u"Target"), WithoutSubtree(after, u"Target")))
            << "written outside the file's key";
    }
};

TEST_F(ImportMutationTest, DamagedFilesWriteAllOrNothing) {
    const unsigned seed = MutationSeed();
    std::printf("mutation seed %u (WIN32_REG_CLI_MUTATION_SEED=%u replays it)\n", seed, seed);
    std::mt19937 random(seed);
    BuildTree(top(), Prefixed(TREE, u"Source"));
    const std::u16string exported = RegExport("$K\\Source");
    const ProgramResult listing = Run({"query", "$K\\Source", "--recursive", "--json"});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    for (int run = 0; run < RUNS; ++run) {
        const bool json = run % 2 == 1;
        std::string what = "seed " + std::to_string(seed) + ", run " + std::to_string(run) +
                           (json ? ", the listing: " : ", reg export's file: ");
        const size_t damages = 1 + random() % 3;
        std::string bytes;
        if (json) {
            Damage<char> damage(listing.out, random);
            for (size_t i = 0; i < damages; ++i) {
                what += (i == 0 ? "" : "; ") + damage.Any();
            }
            bytes = damage.text();
        } else {
            Damage<char16_t> damage(exported, random);
            for (size_t i = 0; i < damages; ++i) {
                what += (i == 0 ? "" : "; ") + damage.Any();
            }
            for (char16_t unit : damage.text()) {
                bytes.push_back(static_cast<char>(unit & 0xFF));
                bytes.push_back(static_cast<char>(unit >> 8));
            }
        }
        Check(bytes, what);
        if (HasFailure()) {
            break;  // the first failure's replay is enough
        }
    }
}

}  // namespace
}  // namespace win32_reg::test
