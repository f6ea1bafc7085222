// The grammar of .reg files, case by case against Wine's reg import (the inputs of Wine's own
// reg import tests, and more beyond ASCII): each file is imported by reg into one key and by
// tessel-reg into another, and what each left is read back with the wide API.
//
// Same:        reg takes the whole file; tessel-reg writes the same tree, exit 0.
// Refused:     reg skips lines of the file as malformed, ignores what follows its header, or
//              refuses the file; tessel-reg refuses it whole (exit 3, one line naming the file
//              and the line) and writes nothing.
// Unsupported: reg writes values of types the module cannot write; tessel-reg refuses the file
//              and writes nothing, or with --skip-unsupported writes reg's tree without them
//              (exit 3, one line for each).
// A case with a knownDifference is one where tessel-reg does otherwise; it is checked to
// differ still, so that it is reclassified once it does not.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "tree_views.h"

namespace win32_reg::test {
namespace {

// Finish branches on this. Same and Unsupported are judged against the tree reg left, so reg must
// exit 0 there. Refused is judged against the tree from before the import, and reg may exit 0 or
// 1, since it may skip bad lines or turn the whole file down.
enum Expect { Same, Refused, Unsupported };

// How the file holds its text.
enum Form {
    // Characters beyond ASCII depend on the machine's code page here: on 1252, U+00DF is written
    // as the byte DF. A page without the character fails the case inside InAnsi instead of
    // changing the file unnoticed.
    Ansi,        // the ANSI code page, as Wine's tests write their REGEDIT4 files
    Utf16Bom,    // UTF-16LE after its byte order mark
    // The same bytes as Utf16Bom without FF FE in front, so a reader has only the content to tell
    // the encoding by.
    Utf16NoBom,  // UTF-16LE alone
    Utf8NoBom,   // UTF-8 without a byte order mark
    Utf8Bom,     // UTF-8 after its byte order mark
};

struct Case {
    // Shown through SCOPED_TRACE with each failure of the case, so it should tell the case from
    // its neighbours in the same table.
    const char* what;
    Expect expect;
    // Decides the bytes on disk only. The header inside the text is independent of it, which is
    // how REGEDIT4 in UTF-16 and version 5.00 in the ANSI code page can both be tried.
    Form form;
    // "$K" stands for the key the run writes (HKEY_CURRENT_USER\...), "$P" for its path below
    // the hive.
    std::u16string text;
    // Refused: the line tessel-reg names; Unsupported: the line of the first such value.
    int line = 0;
    // What the key holds before each import.
    Tree before = {};
    // What tessel-reg does instead of what `expect` says.
    const char* knownDifference = nullptr;
};

const std::u16string FOUR = u"REGEDIT4\n\n[$K]\n";
const std::u16string FIVE = u"Windows Registry Editor Version 5.00\n\n[$K]\n";

// A REGEDIT4 file of one value line (line 4) and a good one after it, which reg writes when it
// skips the first.
std::u16string FourWith(std::u16string_view line) {
    return FOUR + std::u16string(line) + u"\n\"Written\"=\"by reg\"\n";
}

// Keeps the starting trees in ValueLines and KeyLines short, beside DwordValue and BinaryValue.
StoredValue Text(std::u16string_view text) {
    return WideValue(text);
}

// Works on its own copy of the text and replaces from left to right. `from` must not be empty,
// because an empty string is found at every position and the loop would not come to an end.
std::u16string Replaced(std::u16string text, std::u16string_view from, std::u16string_view to) {
    // The search goes on behind what was just put in, so a replacement that contains `from` is not
    // replaced again. With "a" replaced by "aa", the match at 0 is followed by a search from 2.
    for (size_t at = text.find(from); at != std::u16string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Writes the low byte of each UTF-16 unit first, whatever the byte order of the host: U+65E5
// becomes E5 65. A character outside the basic plane is two units, written one after the other, so
// U+1F30D (D83C DF0D) becomes 3C D8 0D DF. No byte order mark is added; FileBytes does that.
std::string Little(std::u16string_view text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// Converts with the usual two calls of WideCharToMultiByte, the first to learn the size and the
// second to fill the buffer. A character the code page lacks is reported as a test failure, since
// both programs would otherwise import a file other than the one the case describes.
std::string InAnsi(std::u16string_view text) {
    // WideCharToMultiByte treats a length of 0 as an error, and the case of an empty file comes
    // through here.
    if (text.empty()) {
        return {};
    }
    // char16_t and wchar_t are distinct types even where both have 16 bits, so the units are
    // copied one by one rather than the pointer being reused.
    const std::wstring wide(text.begin(), text.end());
    // With the length given, the conversion does not stop at a zero character and adds no
    // terminator. The case with a zero character in the file needs the first, and the second keeps
    // a stray zero byte off the end of each file.
    const int length = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    // A null buffer of size 0 asks only for the number of bytes. WC_NO_BEST_FIT_CHARS keeps
    // Windows from choosing a lookalike, such as a plain L for U+0141; the default character is
    // used instead and `lossy` is set.
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr,
                                         0, nullptr, &lossy);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, bytes.data(), size,
                        nullptr, &lossy);
    // An EXPECT, not an ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns a string. The bytes are still returned and the case runs on, but the
    // test is already marked as failed.
    EXPECT_FALSE(lossy) << "the ANSI code page " << GetACP() << " lacks a character of the file";
    return bytes;
}

// Takes the text after $K and $P have been replaced, so the key path goes through the same
// conversion as the rest of the file.
std::string FileBytes(Form form, std::u16string_view text) {
    switch (form) {
        case Ansi:
            return InAnsi(text);
        case Utf16Bom:
            return "\xFF\xFE" + Little(text);
        case Utf16NoBom:
            return Little(text);
        case Utf8NoBom:
            return Utf8(text);
        case Utf8Bom:
            return "\xEF\xBB\xBF" + Utf8(text);
    }
    // The switch handles all five forms; this gives the function a return on the path the compiler
    // still sees after it.
    return {};
}

// Reg's tree without the values the module cannot write (types other than REG_SZ, REG_BINARY
// and REG_DWORD of 4 bytes); how many there were.
Tree Writable(const Tree& tree, size_t& left) {
    // Builds what tessel-reg --skip-unsupported is expected to write. Text and binary values are
    // kept at any length, even with no data, while a REG_DWORD must have exactly 4 bytes:
    // hex(4):01,02 is counted as left out and hex(4):01,02,03,04 is kept.
    Tree kept;
    for (const auto& [path, values] : tree) {
        // The key is entered before its values are looked at, so a key whose values are all left
        // out stays in the expected tree as an empty key.
        KeyValues& out = kept[path];
        for (const auto& [name, value] : values) {
            if (value.type == REG_SZ || value.type == REG_BINARY ||
                (value.type == REG_DWORD && value.bytes.size() == 4)) {
                out.emplace(name, value);
            } else {
                // Added to, not set, so the caller has to start it at 0.
                ++left;
            }
        }
    }
    return kept;
}

// One line on stderr, naming the file and the line first.
std::string OneLineAt(const std::string& err, const std::string& file, int line) {
    const std::string head = "tessel-reg: import: " + file + ":" + std::to_string(line) + ": ";
    // The first line end has to be the last character. Two lines fail because the first line end
    // comes earlier, and a line without an end fails because find gives npos. Empty output already
    // fails starts_with, so size() - 1 is not reached with a size of 0.
    if (!err.starts_with(head) || err.find('\n') != err.size() - 1) {
        return "stderr is not one line beginning \"" + head + "\": " + err;
    }
    return {};
}

// Each import has a key and a file of its own, named after the case's index and the side (Reg,
// Tessel or Skip). That is what lets many imports run at the same time, and what keeps a deletion
// by one program out of the tree the other is judged by.
class ImportGrammarTest : public CliTest {
  protected:
    // Imports each case with reg and with tessel-reg, a few cases at a time, and checks what
    // tessel-reg did against what reg did.
    void Check(const std::vector<Case>& cases) {
        // Limits how many processes run at once: 8 cases start 16 imports, or 24 when all of them
        // are Unsupported and have a third run.
        constexpr size_t batch = 8;
        // The last batch is cut short by std::min: 20 cases run as 0 to 7, 8 to 15 and 16 to 19.
        for (size_t first = 0; first < cases.size(); first += batch) {
            // Each Runs points back into `cases`. The tests pass a temporary list, which lives
            // until the call of Check is over, so the pointers hold for as long as they are used.
            std::vector<Runs> runs;
            for (size_t i = first; i < std::min(first + batch, cases.size()); ++i) {
                // The index counts through the whole table, not the batch, so keys and files of a
                // later batch do not meet those of an earlier one under the same test.
                runs.push_back(Start(cases[i], i));
            }
            // The whole batch is started before the first wait; waiting inside the loop above
            // would run the cases one after another. An ASSERT that fails in Finish leaves only
            // that call, so the remaining cases are still checked.
            for (Runs& run : runs) {
                Finish(run);
            }
        }
    }

  private:
    // One import by one program. Prepare fills the key, the path and the file, Start sets the
    // program, and Finish stores the result once the program has ended.
    struct Side {
        // Used with top() to build the starting tree and to read back the result.
        std::u16string key;  // below the scratch key
        // Names the same key as `key` but from the hive down. It replaces $P, follows
        // HKEY_CURRENT_USER in $K, and is looked up below HKEY_LOCAL_MACHINE at the end of Finish.
        std::string path;    // below the hive
        std::filesystem::path file;
        StartedProgram program;
        ProgramResult result;
    };
    // What Start hands over to Finish for one case.
    struct Runs {
        const Case* c;
        Side reg;
        Side tessel;
        // Stays default-constructed for Same and Refused cases.
        Side skip;  // tessel-reg --skip-unsupported, for Unsupported
        // The state of tessel-reg's key before its import, read back from the registry and not
        // copied from the case, so both sides of the later comparison come from the same reader.
        Tree before;
    };

    // Everything an import needs has to be in place when its program starts, so the starting tree
    // is built and the file written here and Start launches the program only afterwards.
    Side Prepare(const Case& c, size_t index, const char* name) {
        Side side;
        // For index 3 and the name "Reg" this is 3\Reg, and the path below has the same two parts
        // after the path of the scratch key.
        side.key = Utf16(std::to_string(index)) + u"\\" + Utf16(name);
        side.path = scratch_.path() + "\\" + std::to_string(index) + "\\" + name;
        // Each side gets a copy of the starting tree below its own key, so the deletion cases find
        // the same things to delete whichever program runs.
        BuildTree(top(), Prefixed(c.before, side.key));
        const std::u16string path = Utf16(side.path);
        // $K brings its hive along; $P lets a case write the hive itself, as in
        // [HKCU\$P\Subkey3c]. The second pass also reads what the first put in, so the path must
        // not contain $P. Neither replacement adds a line, so the line numbers in the tables still
        // fit the finished file.
        const std::u16string text =
            Replaced(Replaced(c.text, u"$K", u"HKEY_CURRENT_USER\\" + path), u"$P", path);
        // The side is part of the name because the files differ: each holds the key path of its
        // own side.
        side.file = TempFile(std::to_string(index) + "-" + name + ".reg", FileBytes(c.form, text));
        return side;
    }

    Runs Start(const Case& c, size_t index) {
        // Braced initialisers are evaluated from left to right, in the order of the fields. The
        // last two stay empty here: `before` is filled next, and `skip` only for Unsupported
        // cases.
        Runs run{&c, Prepare(c, index, "Reg"), Prepare(c, index, "Tessel"), {}, {}};
        // Has to come before tessel-reg is started, or the snapshot could already show part of its
        // import. Only tessel-reg's key is read, since only that one is later checked to be
        // unchanged.
        run.before = SnapshotAt(top(), run.tessel.key);
        run.reg.program = StartProgram(RegExePath(), {L"import", run.reg.file.wstring()});
        run.tessel.program = StartProgram(TesselRegPath(), {L"import", run.tessel.file.wstring()});
        // Only these cases need a third run. The plain import has to write nothing and the one
        // with the switch has to write the rest, so the two cannot share a key.
        if (c.expect == Unsupported) {
            run.skip = Prepare(c, index, "Skip");
            run.skip.program = StartProgram(
                TesselRegPath(), {L"import", run.skip.file.wstring(), L"--skip-unsupported"});
        }
        return run;
    }

    // Collects everything that is wrong with tessel-reg's run as text and decides only at the end
    // whether that is a failure, because a case with a knownDifference is expected to have
    // problems. Failures of reg itself, or of the case's classification, are asserted directly.
    void Finish(Runs& run) {
        const Case& c = *run.c;
        SCOPED_TRACE(c.what);
        // All programs are waited for before anything is read or asserted. The trees are final
        // from here on, and an ASSERT that returns early leaves no import of this case running.
        // `skip` is included even where nothing was started, so Wait has to work on a
        // default-constructed StartedProgram.
        for (Side* side : {&run.reg, &run.tessel, &run.skip}) {
            side->result = side->program.Wait();
        }
        const ProgramResult& reg = run.reg.result;
        const Tree regTree = SnapshotAt(top(), run.reg.key);
        // Without a good run of reg there is nothing to compare with, so the case stops here. Exit
        // 1 is accepted for Refused alone, where reg may turn down the whole file; after skipping
        // single lines it may still exit 0.
        ASSERT_TRUE(reg.exitCode == 0 || (c.expect == Refused && reg.exitCode == 1))
            << "reg import: exit " << reg.exitCode << ": " << reg.out << reg.err;

        // One entry for each thing that is wrong; an empty list means tessel-reg did what `expect`
        // says.
        std::vector<std::string> problems;
        // Ignores empty text, so each check below can be a single expression that gives an empty
        // string when all is well.
        const auto problem = [&problems](std::string text) {
            if (!text.empty()) {
                problems.push_back(std::move(text));
            }
        };
        // Takes the expected tree first. SameTree's message is added only when the trees differ.
        const auto tree = [&problem](const Tree& expected, const Tree& actual) {
            const ::testing::AssertionResult same = SameTree(expected, actual);
            problem(same ? std::string() : same.message());
        };
        const ProgramResult& tessel = run.tessel.result;
        const std::string file = run.tessel.file.string();
        const std::string exited = "exit " + std::to_string(tessel.exitCode) + ": " + tessel.err;
        const Tree tesselTree = SnapshotAt(top(), run.tessel.key);
        // Nothing may be printed on stdout, whichever way the import is expected to end.
        problem(tessel.out.empty() ? "" : "stdout: " + tessel.out);
        switch (c.expect) {
            case Same:
                // Success has to be silent: exit 0 with any text on stderr is a problem too. This
                // branch reads neither the line number of the case nor the tree from before the
                // import.
                problem(tessel.exitCode == 0 && tessel.err.empty() ? "" : exited);
                // The expected tree is what reg has just written on this machine, so a case needs
                // only its input and no table of results.
                tree(regTree, tesselTree);
                break;
            case Refused:
                // The message is looked at only if the exit code is right; with another code, the
                // code and the whole of stderr are reported instead.
                problem(tessel.exitCode == 3 ? OneLineAt(tessel.err, file, c.line) : exited);
                // The tree from before, not an empty one: a refused file may neither write nor
                // delete. Several cases put a valid deletion after the bad line to show this.
                tree(run.before, tesselTree);
                break;
            case Unsupported: {
                // First the import without the switch, which has to stop at the first value of
                // such a type, as the line number in the case says.
                problem(tessel.exitCode == 3 ? OneLineAt(tessel.err, file, c.line) : exited);
                // A malformed line also gives exit 3 and a message with the same beginning, so the
                // wording is what shows that the file was refused for the type of a value.
                problem(tessel.err.find(", a type the module cannot write") != std::string::npos
                            ? ""
                            : "no value of a type the module cannot write named: " + tessel.err);
                tree(run.before, tesselTree);
                // Counted from what reg really stored. For hex(4):01,02, hex(4): and
                // hex(4):01,02,03,04 stored as given, it is 2, and the switch then has to list 2
                // values.
                size_t left = 0;
                const Tree writable = Writable(regTree, left);
                // With none left out, the checks below would compare two ordinary imports and the
                // case would prove nothing about unsupported types; it belongs to another class
                // then.
                ASSERT_GT(left, 0u) << "reg wrote no value of a type the module cannot write";
                const ProgramResult& skip = run.skip.result;
                // Ends at the colon after the file name, because each listed value gives its own
                // line number. The file is the one of this third run, not the one refused above.
                const std::string head = "tessel-reg: import: " + run.skip.file.string() + ":";
                const std::vector<std::string> lines = Lines(skip.err);
                // The number of lines has to match as well as their form, so a value skipped
                // without notice and a value listed twice are both found.
                const bool listed =
                    lines.size() == left && std::ranges::all_of(lines, [&](const std::string& l) {
                        return l.starts_with(head) && l.find(": skipped ") != std::string::npos;
                    });
                // Exit 3 is expected although the rest of the file is written, so a caller can
                // tell from the code that the import was not complete.
                problem(skip.exitCode == 3 && skip.out.empty() && listed
                            ? ""
                            : "--skip-unsupported: exit " + std::to_string(skip.exitCode) +
                                  ", not " + std::to_string(left) + " values listed: " + skip.err);
                tree(writable, SnapshotAt(top(), run.skip.key));
                break;
            }
        }
        // A path that names no hive is not HKEY_LOCAL_MACHINE's.
        problem(KeyExists(HKEY_LOCAL_MACHINE, run.tessel.path) ? "written below HKLM" : "");

        // Joined into one message with each problem on an indented line of its own, so a failing
        // case shows everything at once.
        std::string all;
        for (const std::string& text : problems) {
            all += "\n  " + text;
        }
        // For an ordinary case any problem fails the test. For one with a knownDifference the
        // check is turned round, and having no problem fails it. The kind of problem is not
        // compared with the text, which is there for the reader and for the message below.
        if (c.knownDifference == nullptr) {
            EXPECT_TRUE(problems.empty()) << all;
        } else {
            EXPECT_FALSE(problems.empty())
                << "tessel-reg now does as classified; drop the knownDifference \""
                << c.knownDifference << "\"";
        }
    }
};

TEST_F(ImportGrammarTest, Headers) {
    // These files are written out in full rather than built from FOUR or FIVE, since the header
    // itself is what varies. Nearly all the refused ones go on with a key and a value, so a
    // program that took the header would leave a trace in the tree.
    Check({
        {"REGEDIT4 alone", Same, Ansi, u"REGEDIT4\n"},
        {"version 5.00 alone", Same, Ansi, u"Windows Registry Editor Version 5.00\n"},
        {"REGEDIT4 and a key", Same, Ansi, u"REGEDIT4\n[$K]\n"},
        {"REGEDIT4, a key and a value", Same, Ansi, u"REGEDIT4\n[$K]\n\"Wine\"=dword:00000123\n\n"},
        {"blanks before REGEDIT4", Same, Ansi, u" \t REGEDIT4\n\n[$K]\n\"Wine1c\"=\"Value\"\n"},
        {"blanks before version 5.00", Same, Ansi,
         u"    Windows Registry Editor Version 5.00\n\n\t[$K]\n\"Wine5a\"=\"Leading spaces\"\n"},
        {"REGEDIT4 in UTF-16", Same, Utf16Bom, u"REGEDIT4\n[$K]\n\"Unicode1\"=\"Value1\"\n"},
        {"version 5.00 in UTF-16 without a line end", Same, Utf16Bom,
         u"Windows Registry Editor Version 5.00"},
        {"a tab before version 5.00 in UTF-16", Same, Utf16Bom,
         u"\tWindows Registry Editor Version 5.00\n\n[$K]\n\"Wine1b\"=\"Value\"\n"},

        // Headers reg refuses.
        {"regedit4", Refused, Ansi, u"regedit4\n\n[$K]\n\"Test2\"=\"Value\"\n", 1},
        {"Regedit4", Refused, Ansi, u"Regedit4\n\n[$K]\n\"Test3\"=\"Value\"\n", 1},
        {"regedit", Refused, Ansi, u"regedit\n[$K]\n\"v\"=\"x\"\n", 1},
        {"AREGEDIT4", Refused, Ansi, u"AREGEDIT4\n[$K]\n\"v\"=\"x\"\n", 1},
        {"1REGEDIT4", Refused, Ansi, u"1REGEDIT4\n[$K]\n\"v\"=\"x\"\n", 1},
        {"version 4.00", Refused, Ansi,
         u"Windows Registry Editor Version 4.00\n\n[$K]\n\"Test9\"=\"Value\"\n", 1},
        {"version 5", Refused, Ansi,
         u"Windows Registry Editor Version 5\n\n[$K]\n\"Test10\"=\"Value\"\n", 1},
        {"version 5.00 in capitals", Refused, Ansi,
         u"WINDOWS REGISTRY EDITOR VERSION 5.00\n\n[$K]\n\"Test11\"=\"Value\"\n", 1},
        {"version 5.00 with a small v", Refused, Ansi,
         u"Windows Registry Editor version 5.00\n\n[$K]\n\"Test12\"=\"Value\"\n", 1},
        {"WINDOWS Registry Editor in UTF-16", Refused, Utf16Bom,
         u"WINDOWS Registry Editor Version 5.00\n[$K]\n\"v\"=\"x\"\n", 1},
        {"UTF-16 without its byte order mark", Refused, Utf16NoBom,
         u"Windows Registry Editor Version 5.00\n\n[$K]\n\"Test\"=\"Value\"\n", 1},
        {"an empty file", Refused, Ansi, u"", 1},

        // Headers reg takes but then ignores the rest of the file after.
        {"REGEDIT", Refused, Ansi, u"REGEDIT\n\n[$K]\n\"Test0\"=\"Value\"\n", 1},
        {"REGEDIT without a line end", Refused, Ansi, u"REGEDIT", 1},
        {"REGEDIT3", Refused, Ansi, u"REGEDIT3\n\n[$K]\n\"Test1\"=\"Value\"\n", 1},
        {"REGEDIT 4", Refused, Ansi, u"REGEDIT 4\n\n[$K]\n\"Test4\"=\"Value\"\n", 1},
        {"REGEDIT4FOO", Refused, Ansi, u"REGEDIT4FOO\n\n[$K]\n\"Test5\"=\"Value\"\n", 1},
        {"REGEDIT4 FOO", Refused, Ansi, u"REGEDIT4 FOO\n\n[$K]\n\"Test6\"=\"Value\"\n", 1},
        {"REGEDIT5", Refused, Ansi, u"REGEDIT5\n\n[$K]\n\"Test7\"=\"Value\"\n", 1},
        {"REGEDIT9", Refused, Ansi, u"REGEDIT9\n\n[$K]\n\"Test8\"=\"Value\"\n", 1},
        {"REGEDIT in UTF-16", Refused, Utf16Bom, u"REGEDIT\n[$K]\n\"v\"=\"x\"\n", 1},
        {"REGEDIT4 FOO in UTF-16", Refused, Utf16Bom, u"REGEDIT4 FOO\n[$K]\n\"v\"=\"x\"\n", 1},

        {"a blank line before REGEDIT4",
         Refused,
         Ansi,
         u"\nREGEDIT4\n[$K]\n\"Wine\"=\"x\"\n",
         1,
         {}},
        {"a blank line before version 5.00 in UTF-16",
         Refused,
         Utf16Bom,
         u"\nWindows Registry Editor Version 5.00\n[$K]\n\"Wine\"=\"x\"\n",
         1,
         {}},
        {"REGEDIT4 and trailing blanks",
         Refused,
         Ansi,
         u"REGEDIT4 \t\n\n[$K]\n\"Wine\"=\"x\"\n",
         1,
         {}},
        {"version 5.00 and a trailing blank",
         Refused,
         Ansi,
         u"Windows Registry Editor Version 5.00 \n\n[$K]\n\"Wine\"=\"x\"\n",
         1,
         {}},
    });
}

// The two comment signs differ. Both start a comment as the first sign on a line after any blanks,
// but only ; does so after the data: dword:1234;5678 is the number 1234 (hex) and a comment, while
// dword:1234 #5678 is malformed. A backslash at the end of a comment line does not continue it, so
// the value on the next line counts.
TEST_F(ImportGrammarTest, CommentsAndBlankLines) {
    Check({
        {"blank lines between values", Same, Ansi,
         FOUR + u"\"Line1\"=\"Value1\"\n\n\"Line2\"=\"Value2\"\n\n\n\"Line3\"=\"Value3\"\n\n\n\n"
                u"\"Line4\"=\"Value4\"\n\n"},
        {"comment lines between values", Same, Ansi,
         FOUR + u"\"Wine1\"=dword:00000782\n\n\"Wine2\"=\"Test Value\"\n#comment\n@=\"Test\"\n"
                u";comment\n\n\"Wine4\"=dword:12345678\n\n"},
        {"comment lines ending in a backslash", Same, Ansi,
         FOUR + u"#comment\\\n\"Wine8\"=\"Line 1\"\n;comment\\\n\"Wine9\"=\"Line 2\"\n\n"},
        {"indented comment lines", Same, Ansi,
         FOUR + u"#\"Comment1\"=\"Value 1\"\n;\"Comment2\"=\"Value 2\"\n"
                u"    #\"Comment3\"=\"Value 3\"\n    ;\"Comment4\"=\"Value 4\"\n"
                u"\"Wine19\"=\"Value 7\";\"Comment6\"=\"Value 6\"\n"},
        {"; after the data", Same, Ansi,
         FOUR + u"\"Wine11\"=\"Value 2\";comment\n\"Wine13\"=dword:02040608 ;comment\n"
                u"\"Wine31\"=dword:00000004;comment\n\"Wine36a\"=dword:1234;5678\n"
                u"\"Wine39a\"=\"Value1\"  ;comment\n\"Wine39b\"=\"Value2\"\t\t;comment\n"
                u"\"Wine50a\"=hex:25,50  ;comment\n\"Wine50b\"=hex:25,50\t;comment\n"},
        {"; and # inside a text", Same, Ansi,
         FOUR + u"\"Wine22\"=\"#comment1\"\n\"Wine23\"=\";comment2\"\n"
                u"\"Wine24\"=\"Value#comment3\"\n\"Wine25\"=\"Value;comment4\"\n"
                u"\"Wine26\"=\"Value #comment5\"\n\"Wine27\"=\"Value ;comment6\"\n"},
        {"comments beyond ASCII", Same, Ansi,
         FOUR + u";Gr\u00fc\u00dfe \u00c4rger\n\"Stra\u00dfe\"=\"caf\u00e9\";\u00e9t\u00e9\n"
                u"#\u00e9\n"},
        {"comments beyond ASCII in UTF-16", Same, Utf16Bom,
         FIVE + u";\u65e5\u672c\u8a9e\n\"\u041f\u0440\u0438\u0432\u0435\u0442\"=\"\U0001F30D\""
                u" ;\u0141\u00f3d\u017a\n#\u00e9\n"},

        {"# after a text", Refused, Ansi, FourWith(u"\"Wine10\"=\"Value 1\"#comment"), 4},
        {"# after a text and blanks", Refused, Ansi, FourWith(u"\"Wine39c\"=\"Value3\"  #comment"),
         4},
        {"# after a dword", Refused, Ansi, FourWith(u"\"Wine12\"=dword:01020304 #comment"), 4},
        {"# right after a dword", Refused, Ansi, FourWith(u"\"Wine30\"=dword:00000003#comment"), 4},
        {"# after hex data", Refused, Ansi, FourWith(u"\"Wine50c\"=hex:25,50  #comment"), 4},
        {"# instead of the data", Refused, Ansi, FourWith(u"\"Wine20\"=#\"Value 8\""), 4},
        {"; instead of the data", Refused, Ansi, FourWith(u"\"Wine21\"=;\"Value 9\""), 4},
        {"# before dword:", Refused, Ansi, FourWith(u"\"Wine28\"=#dword:00000001"), 4},
    });
}

// Blanks and tabs are free between the parts of a line and belong to the name or the text inside
// quotes: "  Wine6c  " keeps its two blanks on either side. Wine4c spreads its data over four
// lines, with indents and comments after the backslashes, and comes to 5 + 3 + 3 + 9 = 20 bytes.
TEST_F(ImportGrammarTest, Whitespace) {
    Check({
        {"blanks before value lines", Same, Ansi,
         FOUR + u"  \"Wine3a\"=\"Two leading spaces\"\n\t\"Wine3b\"=\"One leading tab\"\n"
                u" \t \"Wine3c\"=\"Space, tab, space\"\n"},
        {"blanks before a key line", Same, Ansi, u"REGEDIT4\n\n \t [$K]\n\"Wine2c\"=\"Value\"\n"},
        {"blanks around =", Same, Ansi,
         FOUR + u"\t\t\"Wine5b\"\t\t=\"Leading tabs\"\n\t  \"Wine5c\"=\t  \"Tabs and spaces\"\n"
                u"    \"Wine5d\"    \t    =    \t    \"More whitespace\"\n"},
        {"blanks inside names and texts", Same, Ansi,
         FOUR + u"\"  Wine6a\"=\"Leading spaces\"\n\"\t\tWine6b\"=\"Leading tabs\"\n"
                u"  \"  Wine6c  \"  =  \"  Spaces everywhere  \"  \n"
                u"\"Wine7a\"=\"    Four spaces in the data\"\n"
                u"\"Wine7b\"=\"\t\tTwo tabs in the data\"\n"},
        {"blanks after the data", Same, Ansi,
         FOUR + u"\"Wine8a\"=\"Trailing spaces\"    \n"
                u"\"Wine8b\"=\"Trailing tabs and spaces\"\t  \t\n"},
        {"blanks around @ and =", Same, Ansi, FOUR + u"@  =  \"Test Value\"\n"},
        {"blanks around a default dword", Same, Ansi, FOUR + u"\t@\t=\tdword:\t00000008\t\n"},
        {"blanks everywhere, hex data over lines", Same, Ansi,
         u"                    REGEDIT4\n\n\t\t\t[$K]\n\t    \"Wine4a\"=\"Tab and four spaces\"\n"
         u"    \"Wine4b\"=dword:00112233\n"
         u"\t  \t  \t  \t  \t  \t  \"Wine4c\"=hex:4c,69,6e,65,20,\\\n        63,6f,6e,\\;comment\n"
         u"\t\t\t\t63,61,74,\\;comment\n  \t65,6e,61,74,69,6f,6e,00,00\n\n"},
        {"blanks around names beyond ASCII in UTF-16", Same, Utf16Bom,
         FIVE + u"  \"  \u65e5\u672c\u8a9e  \"  =  \"  \u041f\u0440\u0438\u0432\u0435\u0442  \"  \n"
                u"\t\"\u0141\u00f3d\u017a\"\t=\tdword:\t0000002a\t\n"},
    });
}

TEST_F(ImportGrammarTest, ValueLines) {
    // The starting content for the deletion cases, as a deletion shows only where there was
    // something to delete. The empty path is the case's own key and the empty name its default
    // value. "Kept" is named by none of the files and shows a deletion that goes too far;
    // "Missing" is named by one and left out here, as deleting a value that is not there has to
    // succeed.
    const Tree values = {{u"",
                          {{u"", Text(u"default")},
                           {u"Wine46a", Text(u"Test Value")},
                           {u"Wine46b", DwordValue(8)},
                           {u"Wine46c", BinaryValue({0x11, 0x22, 0x33, 0x44})},
                           {u"Wine46d", Text(u"d")},
                           {u"Wine46e", Text(u"e")},
                           {u"Wine46f", Text(u"f")},
                           {u"Gr\u00fc\u00dfe", DwordValue(1)},
                           {u"\u65e5\u672c\u8a9e", Text(u"\u041f\u0440\u0438")},
                           {u"Kept", DwordValue(2)}}}};
    Check({
        {"the default value, as @ and as \"\"", Same, Ansi,
         FOUR + u"@=\"Test string\"\n\"Empty string\"=\"\"\n\"\"=\"Default Value Name\"\n"},
        {"@ then a blank", Same, Ansi, FOUR + u"@ =\"Test\"\n"},
        {"a value named @", Same, Ansi, FOUR + u"\"@\"=\"not the default\"\n"},
        {"the default value as dword and hex", Same, Ansi,
         FOUR + u"@=dword:00000001\n\n[$K\\Sub]\n@=hex:01,02\n"},
        {"values deleted", Same, Ansi,
         FOUR + u"\"Wine46a\"=-\n\"Wine46b\"=  -\n\"Wine46c\"=  \t-\t  \n\"Wine46e\"=- ;comment\n"
                u"@=-\n\"Missing\"=-\n",
         0, values},
        {"values beyond ASCII deleted", Same, Utf16Bom,
         FIVE + u"\"\u65e5\u672c\u8a9e\"=-\n\"Gr\u00fc\u00dfe\"=-\n", 0, values},
        {"a value beyond ASCII deleted in the ANSI code page", Same, Ansi,
         FOUR + u"\"Gr\u00fc\u00dfe\"=-\n", 0, values},

        {"- then a text", Refused, Ansi, FOUR + u"\"Wine46d\"=-\"Test\"\n\"Wine46a\"=-\n", 4,
         values},
        {"- then a # comment", Refused, Ansi, FOUR + u"\"Wine46f\"=- #comment\n\"Wine46a\"=-\n", 4,
         values},
        {"- then more", Refused, Ansi, FOUR + u"\"Wine46f\"=-x\n\"Wine46a\"=-\n", 4, values},
        {"a value before the first key", Refused, Ansi,
         u"REGEDIT4\n\n\"Early\"=\"x\"\n[$K]\n\"Late\"=\"y\"\n", 3},
        {"== between name and data", Refused, Ansi, FourWith(u"\"a\"==\"b\""), 4},
        {"@ and a name", Refused, Ansi, FourWith(u"@x=\"d\""), 4},
        {"no data after =", Refused, Ansi, FourWith(u"\"Test38a\"="), 4},
    });
}

// The C++ literals double each backslash, so count them in pairs: \\\\0 here is \\0 in the file, a
// backslash and the digit 0, and is accepted, while \\0 here is \0 in the file and is refused. The
// escapes taken are those for the quote, the backslash, n and r; others, such as \t or \q, refuse
// the file. A name or text broken over two lines is reported at the line it starts on.
TEST_F(ImportGrammarTest, Escapes) {
    Check({
        {"\\\" in names and texts", Same, Ansi,
         FOUR + u"\"double\\\"quote\"=\"valid \\\"or\\\" not\"\n"
                u"\"single'quote\"=dword:00000008\n"},
        {"\\\\ in a name, \" in a key name", Same, Ansi,
         u"REGEDIT4\n\n[$K\\Subkey\"1]\n\"Wine\\\\31\"=\"Test value\"\n\n"},
        {"\\\\0 is a backslash and a zero digit", Same, Ansi,
         FOUR + u"\"Wine69a\"=\"\\\\0\"\n\"Wine69b\"=\"\\\\0\\\\0\"\n\"Wine69c\"=\"Value1\\\\0\"\n"
                u"\"Wine69d\"=\"Value2\\\\0\\\\0\\\\0\\\\0\"\n"
                u"\"Wine69e\"=\"Value3\\\\0Value4\"\n\"Wine69f\"=\"\\\\0Value5\"\n"},
        {"\\n and \\r in names and texts", Same, Ansi,
         FOUR + u"\"line\\nbreak\"=\"one\\ntwo\\rthree\"\n"},
        {"a text ending in \\\\", Same, Ansi, FOUR + u"\"Path\"=\"C:\\\\Temp\\\\\"\n"},
        {"slashes in value names", Same, Ansi,
         FOUR + u"\"count/up\"=\"one/two/three\"\n\"\\\\foo\\\\bar\"=\"\"\n"},
        {"escapes beside names beyond ASCII in UTF-16", Same, Utf16Bom,
         FIVE + u"\"\u65e5\\\"\u672c\\\\\u8a9e\"=\"\u041f\\\"\u0440\\n\U0001F30D\\\\\"\n"},

        {"\\0 in a text", Refused, Ansi,
         FOUR + u"\"Wine70a\"=\"\\0\"\n\"Wine70e\"=\"Value3\\0Value4\"\n\"Written\"=\"x\"\n", 4},
        {"\\0 in a name", Refused, Ansi, FourWith(u"\"a\\0b\"=\"x\""), 4},
        {"an unknown escape in a text", Refused, Ansi, FourWith(u"\"t\"=\"a\\tb\""), 4},
        {"an unknown escape in a name", Refused, Ansi, FourWith(u"\"a\\qb\"=\"x\""), 4},
        {"a quote inside a text", Refused, Ansi, FourWith(u"\"Wine37a\"=\"foo\"bar\""), 4},
        {"two quotes inside a text", Refused, Ansi, FourWith(u"\"Wine37b\"=\"foo\"\"bar\""), 4},
        {"a text after the text", Refused, Ansi, FourWith(u"\"a\"=\"b\" \"c\""), 4},
        {"\\\" instead of the data", Refused, Ansi,
         FOUR + u"\"Test38b\"=\\\"\n\"Test38c\"=\\\"Value\\\"\n\"Test38d\"=\\\"Value\"\n", 4},
        {"a text without its opening quote", Refused, Ansi,
         FourWith(u"\"TestNoBeginQuote\"=Asdffdsa\""), 4},
        {"a text without its closing quote", Refused, Ansi,
         FourWith(u"\"TestNoEndQuote\"=\"Asdffdsa"), 4},
        {"a text without quotes", Refused, Ansi, FourWith(u"\"TestNoQuotes\"=Asdffdsa"), 4},
        {"a name without its opening quote", Refused, Ansi,
         FourWith(u"NameNoBeginQuote\"=\"Asdffdsa\""), 4},
        {"a name without its closing quote", Refused, Ansi,
         FourWith(u"\"NameNoEndQuote=\"Asdffdsa\""), 4},
        {"= inside the quotes", Refused, Ansi, FourWith(u"\"MixedQuotes=Asdffdsa\""), 4},
        {"a text continued with a backslash", Refused, Ansi,
         FOUR + u"\"Wine41b\"=\"Test \\\nValue\"\n", 4},
        {"a name continued with a backslash", Refused, Ansi,
         FOUR + u"\"Wine\\\n42a\"=\"Value 1\"\n\"Wine42b\"=\"Value 2\"\n", 4},
        {"a name over two lines", Refused, Ansi, FOUR + u"\"Wine\n\\42c\"=\"Value 3\"\n", 4},
        {"a carriage return inside a text",
         Refused,
         Ansi,
         FOUR + u"\"a\"=\"x\ry\"\n\"b\"=\"z\"\n",
         4,
         {}},
    });
}

TEST_F(ImportGrammarTest, KeyLines) {
    // Holds keys for the deletion cases. Subkey2a has a value and a key below it, so deleting it
    // has to take the whole branch. The key beginning with U+00C4 is deleted once as spelled here
    // and once in capitals. "Kept" is in none of the files and has to survive each of them.
    const Tree keys = {{u"", {}},
                       {u"Subkey2a", {{u"x", DwordValue(1)}}},
                       {u"Subkey2a\\Deep", {}},
                       {u"Subkey2b", {}},
                       {u"Subkey4a", {}},
                       {u"\u00c4rger", {{u"y", Text(u"z")}}},
                       {u"\u00c4rger\\\u65e5\u672c\u8a9e", {}},
                       {u"Kept", {}}};
    Check({
        {"a key name ending in a blank or a tab", Same, Ansi,
         u"REGEDIT4\n\n[$K\\Subkey1c ]\n\n[$K\\Subkey1d\t]\n"},
        {"a key path ending in a backslash", Same, Ansi,
         u"REGEDIT4\n\n[$K\\Subkey1e\\]\n\"Wine\"=\"Test value\"\n"},
        {"a key path ending in two backslashes", Same, Ansi,
         u"REGEDIT4\n\n[$K\\Subkey1f\\\\]\n\"Wine\"=\"Test value\"\n"},
        {"blanks after ]", Same, Ansi, u"REGEDIT4\n\n[$K\\A]  \t\n\"v\"=\"x\"\n"},
        {"a key name ending in ]", Same, Ansi, u"REGEDIT4\n\n[$K\\A]]\n\"v\"=\"x\"\n"},
        {"hives in any letter case, HKCU", Same, Ansi,
         u"REGEDIT4\n\n[hkey_CURRENT_user\\$P\\Subkey3a]\n\n[HkEy_CuRrEnT_uSeR\\$P\\SuBkEy3b]\n\n"
         u"[HKCU\\$P\\Subkey3c]\n\"v\"=\"x\"\n"},
        {"keys deleted", Same, Ansi,
         u"REGEDIT4\n\n[-$K\\Subkey2a]\n\n[-HKEY_current_USER\\$P\\sUBKEY2B]\n\n[-$K\\Missing]\n",
         0, keys},
        {"keys beyond ASCII in UTF-16", Same, Utf16Bom,
         u"Windows Registry Editor Version 5.00\n\n[$K\\\u65e5\u672c\u8a9e\\\u0141\u00f3d\u017a]\n"
         u"\"\u041f\u0440\u0438\u0432\u0435\u0442\"=dword:00000001\n\n[-$K\\\u00c4rger]\n",
         0, keys},
        {"keys beyond ASCII in the ANSI code page", Same, Ansi,
         u"REGEDIT4\n\n[$K\\Stra\u00dfe]\n\"Gr\u00fc\u00dfe\"=\"caf\u00e9\"\n\n[-$K\\\u00c4RGER]\n",
         0, keys},
        {"a key path ending in four backslashes",
         Same,
         Ansi,
         u"REGEDIT4\n\n[$K\\Subkey1g\\\\\\\\]\n\"Wine\"=\"Test value\"\n",
         3,
         {}},
        {"two backslashes inside a key path",
         Same,
         Ansi,
         u"REGEDIT4\n\n[$K\\A\\\\B]\n\"v\"=\"x\"\n",
         3,
         {}},
        {"a forward slash in a key name",
         Same,
         Ansi,
         u"REGEDIT4\n\n[$K\\Subkey/2]\n\"123/\\\"4;'5\"=\"Random value name\"\n",
         3,
         {}},
        {"a URL as a key name", Same, Ansi, u"REGEDIT4\n\n[$K\\https://winehq.org]\n\n", 3, {}},

        {"no [", Refused, Ansi, u"REGEDIT4\n\n$K\\No_Opening_Bracket]\n", 3},
        {"no ]", Refused, Ansi, u"REGEDIT4\n\n[$K\\No_Closing_Bracket\n\"v\"=\"x\"\n", 3},
        {"a blank after [", Refused, Ansi, u"REGEDIT4\n\n[ $K\\Subkey1a]\n\"v\"=\"x\"\n", 3},
        {"a tab after [", Refused, Ansi, u"REGEDIT4\n\n[\t$K\\Subkey1b]\n", 3},
        {"text after ]", Refused, Ansi, u"REGEDIT4\n\n[$K\\A] junk\n\"v\"=\"x\"\n", 3},
        {"a key path over two lines", Refused, Ansi, u"REGEDIT4\n\n[$K\\\nSubkey1]\n", 3},
        {"a key path over two lines, the backslash second", Refused, Ansi,
         u"REGEDIT4\n\n[$K\n\\Subkey2]\n", 3},
        {"a key with a leading backslash", Refused, Ansi,
         u"REGEDIT4\n\n[\\$P]\n\"v\"=\"x\"\n\n[$K]\n\"w\"=\"y\"\n", 3},
        {"an unknown hive", Refused, Ansi,
         u"REGEDIT4\n\n[$K]\n\n[HKEY_CURRENT_USERS\\$P\\Subkey4b]\n\"Wine46b\"=dword:12345678\n",
         5},
        {"a blank between [ and -", Refused, Ansi, u"REGEDIT4\n\n[ -$K\\Subkey2a]\n", 3, keys},
        {"a tab between [ and -", Refused, Ansi, u"REGEDIT4\n\n[\t-$K\\Subkey2b]\n", 3, keys},
        {"a blank after [-", Refused, Ansi, u"REGEDIT4\n\n[- $K\\Subkey2a]\n", 3, keys},
        {"a tab after [-", Refused, Ansi, u"REGEDIT4\n\n[-\t$K\\Subkey2b]\n", 3, keys},
        {"a value of a deleted key", Refused, Ansi,
         u"REGEDIT4\n\n[$K]\n\n[-$K\\Subkey4a]\n\"Wine46a\"=dword:12345678\n", 6, keys},
    });
}

// dword: takes one to eight hex digits in either letter case, so dword:4444 is 17476. The digits
// are counted, not the value: 000000001 has nine and is refused although it would fit. The word
// itself has to be in small letters. hex(4) gives the bytes in memory order, so ff,00,00,01 is the
// number 010000ff.
TEST_F(ImportGrammarTest, DwordForms) {
    Check({
        {"dword forms", Same, Ansi,
         FOUR + u"\"Wine\"=dword:00000123\n\"Wine32a\"=dword:1\n\"Wine32b\"=dword:4444\n"
                u"\"Upper\"=dword:ABCDEF12\n\"Mixed\"=dword:aBcDeF12\n\"Max\"=dword:ffffffff\n"
                u"\"Wine9a\"=dword:  00000008\n\"Wine9b\"=dword:\t\t00000008\n"
                u"\"Wine36b\"=dword:1234 ;5678\n"},
        {"hex(4) of four bytes", Same, Ansi, FOUR + u"\"d\"=hex(4):ff,00,00,01\n"},

        {"dword: without digits", Refused, Ansi, FourWith(u"\"Wine33a\"=dword:"), 4},
        {"dword: of letters", Refused, Ansi, FourWith(u"\"Wine33b\"=dword:hello"), 4},
        {"dword: of nine digits", Refused, Ansi, FourWith(u"\"Wine33c\"=dword:123456789"), 4},
        {"dword: of nine digits, a zero first", Refused, Ansi,
         FourWith(u"\"Wine33d\"=dword:012345678"), 4},
        {"dword: of nine digits, eight zeros first", Refused, Ansi,
         FourWith(u"\"Wine33e\"=dword:000000001"), 4},
        {"dword: then letters", Refused, Ansi, FourWith(u"\"Wine34a\"=dword:12345678abc"), 4},
        {"dword: then a blank and letters", Refused, Ansi,
         FourWith(u"\"Wine34b\"=dword:12345678 abc"), 4},
        {"dword: 0x", Refused, Ansi, FourWith(u"\"Wine35a\"=dword:0x123"), 4},
        {"dword: digits apart", Refused, Ansi, FourWith(u"\"Wine35b\"=dword:123 456"), 4},
        {"dword: eight digits apart", Refused, Ansi, FourWith(u"\"Wine35c\"=dword:1234 5678"), 4},
        {"dword: then #", Refused, Ansi, FourWith(u"\"Wine36c\"=dword:1234#5678"), 4},
        {"dword: then a blank and #", Refused, Ansi, FourWith(u"\"Wine36d\"=dword:1234 #5678"), 4},
        {"dword: continued with a backslash", Refused, Ansi,
         FOUR + u"\"Wine41a\"=dword:1234\\\n5678\n", 4},
        {"DWORD: in capitals", Refused, Ansi, FourWith(u"\"U\"=DWORD:00000001"), 4},
    });
}

// The number in brackets is the type in hex digits, so hex(03) is the same as hex(3), and nine
// digits as in 100000000 go beyond 32 bits. The bytes of hex(1) follow the header: under REGEDIT4
// they are in the ANSI code page, 61,62,63,00 for "abc", and under version 5.00 in UTF-16LE,
// 61,00,e9,00,00,00 for "a" and U+00E9. One comma may end the data, but none may begin it or
// follow another.
TEST_F(ImportGrammarTest, HexForms) {
    Check({
        {"hex: forms", Same, Ansi,
         FOUR + u"\"Wine45a\"=hex:11,22,33,44,55,66,77,88\n\"Upper\"=hex:AB,CD,eF\n"
                u"\"Empty\"=hex:\n\"Trailing comma\"=hex:01,02,\n"
                u"\"Blanks after commas\"=hex:01, 02,\t03\n\"Blank after the colon\"=hex: 01,02\n"
                u"\"Blanks after the data\"=hex:01,02  \n\"hex(3)\"=hex(3):01,02\n"
                u"\"hex(03)\"=hex(03):01\n"},
        {"hex: then a backslash and the data", Same, Ansi,
         FOUR + u"\"Wine52l\"=hex:\\\n  25,48,4f,4d,45,25,00\n"},
        {"hex(1) in UTF-16", Same, Utf16Bom,
         FIVE + u"\"s\"=hex(1):61,00,e9,00,00,00\n\"\u65e5\"=hex(1):e5,65,2c,67,00,00\n"},
        {"hex(1) without its zero in UTF-16", Same, Utf16Bom, FIVE + u"\"s\"=hex(1):61,00,62,00\n"},
        {"hex(1) without data in UTF-16",
         Same,
         Utf16Bom,
         FIVE + u"\"Wine68a\"=hex(1):\n",
         0,
         {},
         "writes an empty text with its terminating zero (2 bytes); reg writes none (0 bytes)"},
        {"hex(1) in the ANSI code page", Same, Ansi, FOUR + u"\"s\"=hex(1):61,62,63,00\n", 0, {}},
        {"hex(1) with a zero inside in UTF-16",
         Same,
         Utf16Bom,
         FIVE + u"\"s\"=hex(1):61,00,00,00,62,00,00,00\n",
         4,
         {},
         "refuses it: a zero character in a text"},
        {"a byte of one hex digit", Same, Ansi, FOUR + u"\"E\"=hex:1\n", 4, {}},

        {"a byte of three hex digits", Refused, Ansi, FourWith(u"\"Wine51a\"=hex:25,50,100,54"), 4},
        {"two commas", Refused, Ansi, FourWith(u"\"T\"=hex:01,,02"), 4},
        {"a comma first", Refused, Ansi, FourWith(u"\"T\"=hex:,01"), 4},
        {"a blank inside a byte", Refused, Ansi, FourWith(u"\"S\"=hex:0 1"), 4},
        {"HEX: in capitals", Refused, Ansi, FourWith(u"\"U\"=HEX:01"), 4},
        {"HEX(3): in capitals", Refused, Ansi, FourWith(u"\"U\"=HEX(3):01"), 4},
        {"hex(0x2)", Refused, Ansi, FourWith(u"\"Wine47j\"=hex(0x2):56,61"), 4},
        {"hex(0X2)", Refused, Ansi, FourWith(u"\"Wine47k\"=hex(0X2):56,61"), 4},
        {"hex(x2)", Refused, Ansi, FourWith(u"\"Wine47l\"=hex(x2):56,61"), 4},
        {"hex(100000000)", Refused, Ansi, FourWith(u"\"Wine47i\"=hex(100000000):56,61"), 4},
        {"a blank before (", Refused, Ansi, FourWith(u"\"a\"=hex (3):01"), 4},
        {"a blank before :", Refused, Ansi, FourWith(u"\"a\"=hex :01"), 4},
        {"a backslash inside the data", Refused, Ansi, FourWith(u"\"Wine52a\"=hex:25,48\\,4f"), 4},
        {"a backslash before a byte", Refused, Ansi, FourWith(u"\"Wine52b\"=hex:25,48,\\4f,4d"), 4},
        {"a backslash first", Refused, Ansi, FourWith(u"\"Wine52e\"=hex:\\25,48"), 4},
        {"a slash for the backslash", Refused, Ansi, FOUR + u"\"Wine61a\"=hex:25,5c,/\n  25,50\n",
         4},
        {"two backslashes at the end", Refused, Ansi,
         FOUR + u"\"Wine52j\"=hex:25,5c,\\\\\n  25,50\n", 4},
        {"a comma alone, then the backslash", Refused, Ansi,
         FOUR + u"\"Wine52k\"=hex:,\\\n  25,48\n", 4},
        {"a blank before a comma", Refused, Ansi, FourWith(u"\"S\"=hex:01 ,02"), 4, {}},
    });
}

// A continued line needs a comma, then the backslash, then nothing but blanks or a ; comment.
// Blank lines and ; comment lines may come between the parts; a line beginning with # may not.
// Data that ends in a comma and a backslash at the end of the file is taken, but not without the
// comma.
TEST_F(ImportGrammarTest, HexContinuation) {
    Check({
        {"hex data over lines", Same, Ansi,
         FOUR + u"\"Wine45b\"=hex:11,22,33,44,\\\n  55,66,77,88\n"},
        {"a comment after the backslash", Same, Ansi,
         FOUR + u"\"Wine45h\"=hex:11,22,33,44,\\;comment\n  55,66,\\\n  77,88\n"
                u"\"Multi-Line8\"=hex:4c,69,6e,\\;#comment\n  65,20\n"},
        {"blanks before the backslash and the comment", Same, Ansi,
         FOUR + u"\"Wine48a\"=hex:4c,69,  \\\n  63,6f\n\"Wine48b\"=hex:4c,69,\t\\\n  63,6f\n"
                u"\"Wine53c\"=hex:25,5c,  \\  ;comment\n  25,50\n"
                u"\"Wine53e\"=hex:25,5c,\\\t  ;comment\n  25,50\n"},
        {"hex data over CRLF lines", Same, Ansi,
         u"REGEDIT4\r\n\r\n[$K]\r\n\"b\"=hex:01,\\\r\n  02,\\;comment\r\n  03\r\n"},
        {"hex data over lines in UTF-16", Same, Utf16Bom,
         FIVE + u"\"\u65e5\u672c\u8a9e\"=hex:4c,00,69,00,\\\r\n  6e,00,\\\r\n\t65,00\r\n"},
        {"a blank line after the backslash",
         Same,
         Ansi,
         FOUR + u"\"Wine60e\"=hex:4c,69,\\\n  63,6f,\\\n\n  63,61,\\\n\n\n  65,6e\n",
         6,
         {}},
        {"a line of blanks after the backslash",
         Same,
         Ansi,
         FOUR + u"\"Wine60f\"=hex:4c,69,\\\n  63,6f,\\\n \n  63,61,\\\n\t\n\t\n  65,6e\n",
         6,
         {}},
        {"a ; comment line after the backslash",
         Same,
         Ansi,
         FOUR + u"\"Wine60a\"=hex:4c,69,\\\n  63,6f,\\\n;comment\n  65,6e,\\;comment\n  61,74\n",
         6,
         {}},
        {"an indented ; comment line after the backslash",
         Same,
         Ansi,
         FOUR + u"\"Wine60b\"=hex:4c,69,\\\n  63,6f,\\\n  ;comment\n  65,6e\n",
         6,
         {}},
        {"a backslash at the end of the file",
         Same,
         Ansi,
         FOUR + u"\"Wine62c\"=hex:11,22,33,44,55,\\",
         4,
         {}},
        {"a backslash on the last line", Same, Ansi, FOUR + u"\"W\"=hex:11,22,\\\n", 4, {}},

        {"a # comment after the backslash", Refused, Ansi,
         FourWith(u"\"Multi-Line9\"=hex:4c,69,6e,\\#comment\n  65,20"), 4},
        {"a # comment after a later backslash", Refused, Ansi,
         FOUR + u"\"Wine45k\"=hex:11,22,33,\\;comment\n  44,55,66,\\#comment\n  77,88\n", 5},
        {"a # comment line after the backslash", Refused, Ansi,
         FOUR + u"\"Wine60c\"=hex:4c,69,\\\n  63,6f,\\\n#comment\n  65,6e\n", 6},
        {"an indented # comment line after the backslash", Refused, Ansi,
         FOUR + u"\"Wine60d\"=hex:4c,69,\\\n  63,6f,\\\n  #comment\n  65,6e\n", 6},
        {"no backslash before the next line", Refused, Ansi,
         FOUR + u"\"Wine45i\"=hex:11,22,33,44,\\;comment\n  55,66,\n  77,88\n", 6},
        {"a ; comment ends the data", Refused, Ansi,
         FOUR + u"\"Wine45j\"=hex:11,22,33,44,\\;comment\n  55,66,;comment\n  77,88\n", 6},
        {"no comma before the backslash", Refused, Ansi,
         FOUR + u"\"Wine45e\"=hex:11,22,33,44\\\n  55,66,77,88\n", 4},
        {"a comma first on the next line", Refused, Ansi,
         FOUR + u"\"Wine63a\"=hex:4c,69,\\\n  ,63,6f\n", 5},
        {"two commas over the line end", Refused, Ansi,
         FOUR + u"\"Wine63b\"=hex:4c,69,\\\n  63,,6f\n", 5},
        {"a key line after the backslash", Refused, Ansi,
         FOUR + u"\"Wine54a\"=hex:4c,69,\\\n[$K\\Subkey1]\n", 5},
        {"a key line after a backslash without a comma", Refused, Ansi,
         FOUR + u"\"Wine54b\"=hex:4c,69\\\n[$K\\Subkey2]\n", 4},
        {"a value line after the backslash", Refused, Ansi,
         FOUR + u"\"Wine55a\"=hex:4c,69,\\\n\"Wine55b\"=\"Test value\"\n", 5},
        {"a value line after a backslash without a comma", Refused, Ansi,
         FOUR + u"\"Wine55i\"=hex:4c,69\\\n\"Wine55j\"=\"Test value\"\n", 4},
        {"@ after the backslash", Refused, Ansi,
         FOUR + u"\"Wine58a\"=hex:4c,69,\\\n@=\"Default value 1\"\n", 5},
        {"a # comment line, then a value, after the backslash", Refused, Ansi,
         FOUR + u"\"Wine55e\"=hex:4c,69,\\\n#comment\n\"Wine55f\"=\"Test value\"\n", 5},
        {"a backslash without a comma at the end of the file", Refused, Ansi,
         FOUR + u"\"Wine62f\"=hex:4c,69,6e,65,20\\", 4},
        {"the comma after the backslash",
         Refused,
         Ansi,
         FOUR + u"\"Multi-Line4\"=hex:4c,69,6e,65,20\\\n  ,63,6f,6e\n",
         4,
         {}},
        {"a byte split over the line end",
         Refused,
         Ansi,
         FOUR + u"\"Wine45f\"=hex:11,22,33,4\\\n4,55,66,77,88\n",
         4,
         {}},
        {"a line of a lone backslash",
         Refused,
         Ansi,
         FOUR + u"\"Wine59a\"=hex:11,22,33,\\\n\\\n  44,55,66\n",
         5,
         {}},
        {"a ; comment line, then a value, after the backslash",
         Refused,
         Ansi,
         FOUR + u"\"Wine55c\"=hex:4c,69,\\\n;comment\n\"Wine55d\"=\"Test value\"\n",
         6,
         {}},
        {"a blank line, then a value, after the backslash",
         Refused,
         Ansi,
         FOUR + u"\"Wine55g\"=hex:4c,69,\\\n\n\"Wine55h\"=\"Test value\"\n",
         6,
         {}},
    });
}

// The line number is that of the first value that cannot be written, which is not always the first
// value: in the hex(7) case two values and a blank line come before it, so it is 7. Values of such
// types may be continued over lines and have comments like any other hex data, and skipping one
// has to pass over all its lines.
TEST_F(ImportGrammarTest, TypesTheModuleCannotWrite) {
    // Each file also holds at least one value that can be written, so the run with
    // --skip-unsupported has something to get right besides leaving values out. In the case
    // without data, the types 2, 7, 100, abcd and 0 are to be listed, five in all, while hex(3):
    // and hex: are kept as empty binary values.
    Check({
        {"hex(2)", Unsupported, Ansi,
         FOUR + u"\"Wine44a\"=hex(2):25,50,41,54,48,25,00\n\"Wine40b\"=\"Value 1\"\n", 4},
        {"hex(7) over lines among other values", Unsupported, Ansi,
         FOUR + u"\"Wine1\"=dword:00000782\n\n\"Wine2\"=\"Test Value\"\n"
                u"\"Wine3\"=hex(7):4c,69,6e,65,20,\\\n"
                u"  63,6f,6e,63,61,74,65,6e,61,74,69,6f,6e,00,00\n#comment\n@=\"Test\"\n"
                u";comment\n\n\"Wine4\"=dword:12345678\n\n",
         7},
        {"hex(0) to hex(ffffffff)", Unsupported, Ansi,
         FOUR + u"\"Wine47a\"=hex(0):56,61,6c,75,65,00\n\"Wine47b\"=hex(10):56,61,6c,75,65,00\n"
                u"\"Wine47c\"=hex(100):56,61,6c,75,65,00\n"
                u"\"Wine47d\"=hex(1000):56,61,6c,75,65,00\n"
                u"\"Wine47e\"=hex(7fff):56,61,6c,75,65,00\n"
                u"\"Wine47f\"=hex(ffff):56,61,6c,75,65,00\n"
                u"\"Wine47g\"=hex(7fffffff):56,61,6c,75,65,00\n"
                u"\"Wine47h\"=hex(ffffffff):56,61,6c,75,65,00\n\"Written\"=hex:01\n",
         4},
        {"hex(b), hex(A) and hex(a)", Unsupported, Ansi,
         FOUR + u"\"Written\"=\"x\"\n\"q\"=hex(b):01,02,03,04,05,06,07,08\n\"Upper\"=hex(A):01\n"
                u"\"lower\"=hex(a):02\n",
         5},
        {"hex(4) not of four bytes", Unsupported, Ansi,
         FOUR + u"\"d2\"=hex(4):01,02\n\"d0\"=hex(4):\n\"d4\"=hex(4):01,02,03,04\n", 4},
        {"no data of types the module cannot write", Unsupported, Ansi,
         FOUR + u"\"Wine68b\"=hex(2):\n\"Wine68c\"=hex(3):\n\"Wine68e\"=hex(7):\n"
                u"\"Wine68f\"=hex(100):\n\"Wine68g\"=hex(abcd):\n\"Wine68h\"=hex:\n"
                u"\"Wine68i\"=hex(0):\n",
         4},
        {"hex(0) over lines with comments", Unsupported, Ansi,
         FOUR + u"\"Wine43h\"=hex(0):56,00,61,00,\\;comment\n  6c,00,75,00,\\\n  65,00,00,00\n"
                u"\"Wine43b\"=hex(0):56,00,\\\n  75,00\n\"Written\"=dword:00000001\n",
         4},
        {"hex(2) with comments after it", Unsupported, Ansi,
         FOUR + u"\"Written\"=dword:00000001\n\"Wine50a\"=hex(2):25,50,41,54,48,25,00  ;comment\n"
                u"\"Wine49\"=hex(2):25,50,00,\n",
         5},
        {"hex(2) and hex(7) beyond ASCII in UTF-16", Unsupported, Utf16Bom,
         FIVE + u"\"\u65e5\u672c\u8a9e\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00\n"
                u"\"Wine3\"=hex(7):4c,00,69,00,6e,00,65,00,00,00,\\\n  00,00\n"
                u"\"\u041f\u0440\u0438\u0432\u0435\u0442\"=\"\u0141\u00f3d\u017a\"\n",
         4},
        {"hex(100) over lines in a key beyond ASCII", Unsupported, Ansi,
         u"REGEDIT4\n\n[$K\\Stra\u00dfe]\n\"Wine65b\"=hex(100):25,50,41,\\\n  54,48,25,00\n"
         u"\"\u00c4rger\"=\"x\"\n",
         4},
    });
}

// Varies the line ends and the encoding while the grammar stays plain. The texts beyond ASCII show
// whether names and data were decoded alike, since a wrong decoding gives other names and so
// another tree.
TEST_F(ImportGrammarTest, EncodingsAndLineEnds) {
    // A zero written in the literal would end it when it is added to FOUR, so a ? holds its place
    // and is exchanged afterwards. It has to be the only ? in the text, as the first one found is
    // replaced.
    std::u16string zero = FOUR + u"\"a\"=\"x?y\"\n";
    zero[zero.find(u'?')] = u'\0';
    // In the two UTF-8 cases, tessel-reg reads the file as UTF-8 and reg does not, so they carry a
    // knownDifference: without the mark the names and texts come out differently, and with it reg
    // refuses a file that tessel-reg imports.
    Check({
        {"CRLF line ends", Same, Ansi,
         u"REGEDIT4\r\n\r\n[$K]\r\n\"a\"=\"x\"\r\n\"c\"=dword:00000001\r\n@=hex:01\r\n"},
        {"CRLF and LF mixed", Same, Ansi, u"REGEDIT4\r\n[$K]\n\"a\"=\"x\"\r\n\"b\"=\"y\"\n"},
        {"no line end after the last value", Same, Ansi,
         FOUR + u"\"Wine6\"=dword:00000050\n\n\"Wine7\"=\"No newline\""},
        {"no CRLF after the last value", Same, Ansi, u"REGEDIT4\r\n[$K]\r\n\"a\"=\"x\""},
        {"no line end after a key", Same, Ansi, u"REGEDIT4\n[$K\\Last]"},
        {"UTF-16, CRLF, names of several scripts", Same, Utf16Bom,
         u"Windows Registry Editor Version 5.00\r\n\r\n[$K\\\u65e5\u672c\u8a9e]\r\n"
         u"\"Gr\u00fc\u00dfe\"=\"w\u00f6rld \U0001F30D\"\r\n@=dword:00000007\r\n\r\n"
         u"[$K\\\u041f\u0440\u0438\u0432\u0435\u0442]\r\n\"\u0141\u00f3d\u017a\"=hex:00,ff\r\n"},
        {"UTF-16 without a line end after the last value", Same, Utf16Bom,
         FIVE + u"\"\u65e5\u672c\u8a9e\"=\"No newline\""},
        {"the ANSI code page beyond ASCII", Same, Ansi,
         u"REGEDIT4\r\n\r\n[$K\\Stra\u00dfe]\r\n\"\u00c4rger\"=\"caf\u00e9 \u00e9t\u00e9\"\r\n"},
        {"UTF-8 beyond ASCII without a byte order mark",
         Same,
         Utf8NoBom,
         FIVE + u"\"Gr\u00fc\u00dfe\"=\"\u041f\u0440\u0438\u0432\u0435\u0442\"\n",
         0,
         {},
         "reads the file as UTF-8 (its help says so); reg reads it in the ANSI code page"},
        {"carriage returns alone as line ends",
         Same,
         Ansi,
         u"REGEDIT4\r[$K]\r\"a\"=\"x\"\r",
         1,
         {}},

        {"a zero character in the file", Refused, Ansi, zero, 4},
        {"UTF-8 with its byte order mark",
         Refused,
         Utf8Bom,
         u"REGEDIT4\n[$K]\n\"Wine\"=\"x\"\n",
         1,
         {},
         "reads the file (its help says so) and writes it; reg refuses it (exit 1)"},
    });
}

}  // namespace
}  // namespace win32_reg::test
