// tessel-reg processes at the same time on one key: eight writers, each setting its own
// values of several types and names; a copier copying the key again and again, each copy into
// a key of its own; and a deleter removing and recreating a sibling key. Afterwards the key
// holds every value written, and each copy holds a part of them, each value whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "support/program_lanes.h"
#include "tree_views.h"

namespace win32_reg::test {
namespace {

constexpr int WRITERS = 8;

// One value a writer sets: the arguments after the path, and what the registry then holds.
struct Write {
    std::string name;
    std::vector<std::string> typed;  // TYPE DATA
    StoredValue stored;
};

Bytes LittleEndian(uint64_t value, size_t size) {
    Bytes bytes;
    for (size_t i = 0; i < size; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

// Writer w's values: names ASCII and in code page 1252 beyond ASCII, spread over the key's
// order so that each write moves the later values' indexes; data that tells writer and value
// apart, of sizes that differ between writers.
std::vector<Write> WritesOf(int w) {
    const std::string n = std::to_string(w);
    const uint32_t dword = 0x10000u * static_cast<uint32_t>(w + 1) + 7;
    const uint64_t qword = 0x0123456789ABCDEFull + static_cast<uint64_t>(w);
    Bytes binary = {static_cast<uint8_t>(w), 0xB1};
    const Bytes tail = Pattern(static_cast<size_t>(3 + 5 * w));
    binary.insert(binary.end(), tail.begin(), tail.end());
    const std::string text = "Text " + n + " für " + Letters(static_cast<size_t>(2 + 7 * w));
    const std::string wide = "Weiß " + n + " " + Letters(static_cast<size_t>(40 - 4 * w));
    const int32_t small = -(100 * w + 1);
    return {
        {"wert-ä-" + n, {"dword", std::to_string(dword)}, DwordValue(dword)},
        {"A" + n, {"dword", std::to_string(w)}, DwordValue(static_cast<uint32_t>(w))},
        {"Zähler " + n, {"qword", std::to_string(qword)}, BinaryValue(LittleEndian(qword, 8))},
        {"bin-" + n, {"binary", Hex(binary)}, BinaryValue(binary)},
        {"Grüße-" + n, {"text", text}, WideValue(Utf16(text))},
        {"m" + n + "-wide", {"wtext", wide}, WideValue(Utf16(wide))},
        {"Ölfaß " + n, {"int16", std::to_string(small)}, DwordValue(static_cast<uint32_t>(small))},
    };
}

// What a run's outcome was, for messages.
std::string Shown(const LaneRun& run) {
    std::vector<std::string> arguments;
    for (const std::wstring& argument : run.arguments) {
        arguments.push_back(Utf8FromWide(argument));
    }
    return "tessel-reg " + Describe(arguments) + ": exit " + std::to_string(run.result.exitCode) +
           (run.result.err.empty() ? "" : ", " + run.result.err);
}

// The lanes' runs and what the registry held afterwards.
class ProcessesTest : public CliTest {
  protected:
    static std::string Numbered(const char* prefix, int round) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%03d", prefix, round);
        return name;
    }
    static std::vector<std::wstring> Arguments(const std::vector<std::string>& arguments) {
        std::vector<std::wstring> wide;
        for (const std::string& argument : arguments) {
            wide.push_back(WideFromUtf8(argument));
        }
        return wide;
    }

    // Starts the writers, the copier and the deleter at once and waits for all; checks what
    // every writer and deleter run did, the written key (wide API and reg export) and the
    // sibling. The copier's runs are left in copies_.
    void RunAtOnce() {
        BuildTree(top(), {{u"", {}},
                          {u"Ziel", {}},
                          {u"Nachbar", {}},
                          {u"Nachbar\\Innen", {{u"Runde-ä", DwordValue(0)}}}});
        const std::string target = Below("Ziel");
        std::vector<std::vector<Write>> writes;
        for (int w = 0; w < WRITERS; ++w) {
            writes.push_back(WritesOf(w));
            for (const Write& write : writes.back()) {
                ASSERT_TRUE(written_.emplace(Utf16(write.name), write.stored).second) << write.name;
            }
        }

        std::vector<Lane> lanes;
        for (int w = 0; w < WRITERS; ++w) {
            lanes.push_back({[&, w](int round) -> std::optional<std::vector<std::wstring>> {
                if (round >= static_cast<int>(writes[w].size())) {
                    return std::nullopt;
                }
                const Write& write = writes[w][round];
                return Arguments({"set", target, write.name, write.typed[0], write.typed[1]});
            }});
        }
        const size_t copier = lanes.size();
        lanes.push_back({[&](int round) -> std::optional<std::vector<std::wstring>> {
                             return Arguments({"copy", target, Below(Numbered("Kopie-", round))});
                         },
                         true});
        const size_t deleter = lanes.size();
        lanes.push_back({[&](int round) -> std::optional<std::vector<std::wstring>> {
                             if (round % 2 == 0) {
                                 return Arguments({"delete", Below("Nachbar")});
                             }
                             return Arguments({"set", Below("Nachbar\\Innen"), "Runde-ä", "dword",
                                               std::to_string(round)});
                         },
                         true});

        std::vector<std::vector<LaneRun>> runs = RunLanes(TesselRegPath(), lanes);

        // Every writer and every run of the deleter did its work and said nothing.
        for (size_t lane = 0; lane < lanes.size(); ++lane) {
            for (const LaneRun& run : lane == copier ? std::vector<LaneRun>{} : runs[lane]) {
                EXPECT_TRUE(run.result.started) << Shown(run);
                EXPECT_EQ(run.result.exitCode, 0) << Shown(run);
                EXPECT_EQ(run.result.out, "") << Shown(run);
                EXPECT_EQ(run.result.err, "") << Shown(run);
            }
        }
        for (int w = 0; w < WRITERS; ++w) {
            EXPECT_EQ(runs[w].size(), writes[w].size());
        }

        // The key holds every value written, with its type and data, as the wide API and reg
        // export read it.
        const Tree expected{{u"", written_}};
        EXPECT_TRUE(SameTree(expected, SnapshotAt(top(), u"Ziel")));
        EXPECT_EQ(ExportedTree(RegExport("$K\\Ziel"),
                               Utf16("HKEY_CURRENT_USER\\" + scratch_.path() + "\\Ziel")),
                  ExpectedExport(expected));

        // The sibling is as the deleter's last run left it.
        ASSERT_FALSE(runs[deleter].empty());
        deleterRuns_ = runs[deleter].size();
        const int last = static_cast<int>(deleterRuns_) - 1;
        const Tree sibling = SnapshotAt(top(), u"Nachbar");
        if (last % 2 == 0) {
            EXPECT_TRUE(sibling.empty());
        } else {
            EXPECT_TRUE(SameTree(
                {{u"", {}}, {u"Innen", {{u"Runde-ä", DwordValue(static_cast<uint32_t>(last))}}}},
                sibling));
        }
        copies_ = std::move(runs[copier]);
        // The copies overlapped the writes: several ran, and the first saw only a part.
        EXPECT_GE(copies_.size(), 3u);
    }

    // What the copies hold: each value's name was written, and its type and data are those of
    // a value written, whole. Those whose data belong to another written value are listed.
    struct CopiesHeld {
        size_t fewest = SIZE_MAX;
        size_t most = 0;
        size_t failed = 0;
        std::vector<std::string> mispaired;
    };
    CopiesHeld CheckCopies() const {
        CopiesHeld held;
        for (size_t round = 0; round < copies_.size(); ++round) {
            const LaneRun& run = copies_[round];
            SCOPED_TRACE(Shown(run));
            EXPECT_TRUE(run.result.started);
            EXPECT_EQ(run.result.out, "");
            // A copy whose walk met a name that grew between its size query and its read (the
            // value at that position changed) ends with ERR_BUFFER_TOO_SMALL: the one failure
            // that this race may give.
            if (run.result.exitCode != 0) {
                ++held.failed;
                EXPECT_EQ(run.result.exitCode, 3);
                EXPECT_EQ(run.result.err, ModuleError("copy", BUFFER_TOO_SMALL, ERROR_MORE_DATA));
            } else {
                EXPECT_EQ(run.result.err, "");
            }
            const std::string copy = Numbered("Kopie-", static_cast<int>(round));
            const Tree tree = SnapshotAt(top(), Utf16(copy));
            if (tree.size() != 1) {
                ADD_FAILURE() << "no key, or keys below " << copy;
                continue;
            }
            const KeyValues& values = tree.begin()->second;
            for (const auto& [name, value] : values) {
                auto found = written_.find(name);
                if (found == written_.end()) {
                    ADD_FAILURE() << "unknown value \"" << Utf8(name) << "\"";
                    continue;
                }
                if (value == found->second) {
                    continue;
                }
                auto owner =
                    std::find_if(written_.begin(), written_.end(),
                                 [&value](const auto& entry) { return entry.second == value; });
                if (owner == written_.end()) {
                    ADD_FAILURE() << "value \"" << Utf8(name)
                                  << "\" holds data never written: " << Describe(value);
                    continue;
                }
                held.mispaired.push_back(copy + ": \"" + Utf8(name) + "\" holds the data of \"" +
                                         Utf8(owner->first) + "\"");
            }
            held.fewest = std::min(held.fewest, values.size());
            held.most = std::max(held.most, values.size());
        }
        EXPECT_LT(held.fewest, written_.size());
        std::printf(
            "%zu values by %d writers; %zu copies of %zu to %zu values, %zu failed, "
            "%zu values paired with another's data; %zu deleter runs\n",
            written_.size(), WRITERS, copies_.size(), held.fewest, held.most, held.failed,
            held.mispaired.size(), deleterRuns_);
        for (const std::string& line : held.mispaired) {
            std::printf("  %s\n", line.c_str());
        }
        return held;
    }

    KeyValues written_;
    std::vector<LaneRun> copies_;
    size_t deleterRuns_ = 0;
};

// Eight writers, the copier and the deleter at once: every write lands whole, the deleter's
// removals and re-creations all succeed, and each copy holds written values, each under its
// own name with its own data.
//
// The copy's walk finds each value's name by its position and then reads the data by that
// name. Wine keeps a key's values in the order of their names, so a value written in between
// moves those behind it one position on: by position, the data read would belong to another
// value (which the copy did once, in about one copy in twenty here). A name that grew past
// the size queried between its size query and its read ends the copy with
// ERR_BUFFER_TOO_SMALL (exit 3).
TEST_F(ProcessesTest, WritersCopierAndDeleterAtOnce) {
    ASSERT_NO_FATAL_FAILURE(RunAtOnce());
    for (const std::string& line : CheckCopies().mispaired) {
        ADD_FAILURE() << line;
    }
}

}  // namespace
}  // namespace win32_reg::test
