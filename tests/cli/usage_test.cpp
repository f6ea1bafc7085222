// Usage errors (exit 2, one line on standard error, nothing on standard output, nothing
// written to the registry) and the help texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "support/file_version.h"
#include "support/process_user.h"
#include "win32_reg_version.h"

namespace win32_reg::test {
namespace {

class UsageTest : public CliTest {
  protected:
    // Something for a faulty command to harm: values and a sub-key with a value.
    void SetUp() override {
        CliTest::SetUp();
        BuildTree(top(), layout_);
    }
    const Tree layout_ = {{"", {{"Keep", DwordValue(1)}}}, {"Sub", {{"Also", WideValue(u"kept")}}}};
};

struct UsageCase {
    std::vector<std::string> arguments;
    const char* command;  // the command named in the hint; "" for none
    bool json = false;    // run once more with --json
};

// A value name that the faulty writes below a hive would use.
constexpr char PROBE[] = "Win32RegCliUsageProbe";

// scratch: the scratch key's path below HKEY_CURRENT_USER ("Software\...").
std::vector<UsageCase> UsageCases(const std::string& scratch) {
    const std::string probe = PROBE;
    // The module takes a hive name that runs on into the path ("hkcuSoftware" for
    // "hkcu\Software"); the program refuses it rather than act on the key that names.
    const std::string runOn = "hkcu" + scratch;
    return {
        // No command, or one the program does not know.
        {{}, ""},
        {{"frobnicate", "$K"}, "", true},
        // Object options belong to an object of the command: before it they are refused.
        {{"--writable", "query", "$K"}, ""},
        {{"--view", "32", "clean", "$K"}, ""},
        // Paths: a lone backslash, the empty text, a relative path.
        {{"query"}, "query"},
        {{"query", "\\"}, "query"},
        {{"query", ""}, "query"},
        {{"query", "Software\\Win32RegTests"}, "query", true},
        // Options.
        {{"query", "$K", "--frob"}, "query", true},
        {{"query", "$K", "--view", "48"}, "query", true},
        {{"query", "$K", "--view"}, "query"},
        {{"query", "$K", "--trace"}, "query"},
        {{"query", "$K", "--trace", "loud"}, "query"},
        {{"query", "$K", "extra"}, "query"},
        {{"get", "$K"}, "get"},
        {{"get", "$K", "Keep", "--as", "hex"}, "get", true},
        {{"get", "$K", "Keep", "--as"}, "get"},
        // set: types, data of every class, the paths.
        {{"set", "$K\\Fresh", "V"}, "set"},
        {{"set", "$K\\Fresh", "V", "float", "1"}, "set", true},
        {{"set", "$K\\Fresh", "V", "dword"}, "set", true},
        {{"set", "$K\\Fresh", "V", "binary", "abc"}, "set", true},
        {{"set", "$K\\Fresh", "V", "binary", "zz"}, "set"},
        {{"set", "$K\\Fresh", "V", "binary", "0x12"}, "set"},
        {{"set", "$K\\Fresh", "V", "uint8", "256"}, "set", true},
        {{"set", "$K\\Fresh", "V", "int8", "128"}, "set"},
        {{"set", "$K\\Fresh", "V", "int8", "-129"}, "set"},
        {{"set", "$K\\Fresh", "V", "uint16", "65536"}, "set"},
        {{"set", "$K\\Fresh", "V", "int16", "32768"}, "set"},
        {{"set", "$K\\Fresh", "V", "int16", "-32769"}, "set"},
        {{"set", "$K\\Fresh", "V", "dword", "4294967296"}, "set"},
        {{"set", "$K\\Fresh", "V", "dword", "-2147483649"}, "set"},
        {{"set", "$K\\Fresh", "V", "dword", "12abc"}, "set"},
        {{"set", "$K\\Fresh", "V", "dword", ""}, "set"},
        {{"set", "$K\\Fresh", "V", "dword", "0x"}, "set"},
        {{"set", "$K\\Fresh", "V", "dword", "+1"}, "set"},
        {{"set", "$K\\Fresh", "V", "dword", " 1"}, "set"},
        {{"set", "$K\\Fresh", "V", "dword", "1.5"}, "set"},
        {{"set", "$K\\Fresh", "V", "dword", "0x100000000"}, "set"},
        {{"set", "$K\\Fresh", "V", "uint16", "0x10000"}, "set"},
        {{"set", "$K\\Fresh", "V", "qword", "18446744073709551616"}, "set"},
        {{"set", "$K\\Fresh", "V", "bool", "2"}, "set"},
        {{"set", "$K\\Fresh", "V", "bool", "yes"}, "set"},
        {{"set", "$K\\Fresh", "V", "--type-id", "2", "256"}, "set"},
        {{"set", "$K\\Fresh", "V", "--type-id", "12", "18446744073709551616"}, "set"},
        {{"set", "$K\\Fresh", "V", "--type-id", "5", "123"}, "set"},
        {{"set", "$K\\Fresh", "V", "--type-id", "58", "zz"}, "set"},
        {{"set", "$K\\Fresh", "V", "--type-id", "x", "1"}, "set"},
        {{"set", "$K\\Fresh", "V", "--type-id"}, "set"},
        {{"set", "$K\\Fresh", "--new", "dword"}, "set"},
        {{"set", "$K\\Fresh", "V", "dword", "1", "--view", "48"}, "set"},
        {{"set", "hkcu", probe, "dword", "1"}, "set"},
        {{"set", "hkcu\\", probe, "dword", "1"}, "set"},
        {{"set", "Win32RegTests", probe, "dword", "1"}, "set", true},
        // delete, clean, copy.
        {{"delete"}, "delete"},
        {{"delete", "$K", "--value"}, "delete"},
        {{"delete", "hklm\\"}, "delete"},
        {{"delete", "\\"}, "delete"},
        {{"delete", "$K\\Sub", "--view", "16"}, "delete"},
        {{"delete", "$K\\Sub", "--frob"}, "delete"},
        {{"delete", "$K\\Sub", "--clean"}, "delete"},
        {{"clean", "$K", "extra"}, "clean"},
        {{"clean", "hkcu"}, "clean", true},
        {{"clean", "$K", "--view", "64x"}, "clean"},
        {{"copy", "$K\\Sub"}, "copy", true},
        {{"copy", "--view", "32", "$K\\Sub", "$K\\Copy"}, "copy", true},
        {{"copy", "$K\\Sub", "hkcu"}, "copy"},
        {{"copy", "$K\\Sub", "Relative\\Key"}, "copy"},
        {{"copy", "$K\\Sub", "$K\\Copy", "extra"}, "copy"},
        {{"copy", "$K\\Sub", "$K\\Copy", "--view", "0"}, "copy"},
        // --force belongs to the commands that delete (delete, clean, set and copy with
        // --clean), --full-paths to query.
        {{"query", "$K", "--force"}, "query", true},
        {{"get", "$K", "Keep", "--force"}, "get"},
        // Commands that read never create or empty a key; copy's source is read.
        {{"query", "$K\\Made\\Here", "--writable"}, "query", true},
        {{"get", "$K\\Made", "Keep", "--writable"}, "get"},
        {{"compare", "$K\\Made", "$K\\Sub", "--writable"}, "compare"},
        {{"find", "$K\\Made", "x", "--writable"}, "find"},
        {{"query", "$K\\Sub", "--clean"}, "query"},
        {{"get", "$K\\Sub", "Also", "--clean"}, "get"},
        {{"delete", "$K", "--value", "Keep", "--clean"}, "delete", true},
        {{"copy", "$K\\Made", "--writable", "$K\\Copy"}, "copy"},
        {{"copy", "$K\\Sub", "--clean", "$K\\Copy"}, "copy"},
        // A copy onto its source, into a key below it, or with --clean of a key above it, in
        // any spelling of the same keys.
        {{"copy", "$K\\Sub", "$K\\Sub"}, "copy", true},
        {{"copy", "$K\\Sub", "HKEY_CURRENT_USER\\" + scratch + "\\SUB\\"}, "copy"},
        {{"copy", "$K\\Sub", "hkcu\\\\" + scratch + "\\\\sub"}, "copy"},
        {{"copy", "$K\\Sub", "hku\\" + ProcessUserSid() + "\\" + scratch + "\\Sub"}, "copy"},
        {{"copy", "$K\\Sub", "$K\\Sub\\Deeper"}, "copy", true},
        {{"copy", "$K\\\u00c9t\u00e9-\u0434\u043e\u043c",
          "$K\\\u00c9T\u00c9-\u0414\u041e\u041c\\x"},
         "copy"},
        {{"copy", "$K\\Sub", "$K\\sub\\Deeper\\Still", "--view", "32"}, "copy"},
        {{"copy", "$K\\Sub", "$K", "--clean"}, "copy", true},
        {{"copy", "$K\\Sub", "HKEY_CURRENT_USER\\" + scratch, "--clean"}, "copy"},
        {{"get", "$K", "Keep", "--full-paths"}, "get"},
        {{"clean", "$K", "--full-paths"}, "clean"},
        // A hive name must end the path or be followed by a backslash, for every command and
        // both paths of copy; each of these would otherwise reach a key the test sees.
        {{"query", "hkcuSoftware"}, "query", true},
        {{"query", "HKEY_USERSX\\K"}, "query"},
        {{"query", "hkusomething"}, "query"},
        {{"query", "hkcu/A/b"}, "query"},
        {{"get", "HKCU:\\K", "Keep"}, "get"},
        {{"get", runOn, "Keep"}, "get", true},
        {{"set", "hklmx", probe, "dword", "1"}, "set"},
        {{"set", runOn, probe, "dword", "1"}, "set", true},
        {{"set", "HKEY_CURRENT_USER" + scratch, probe, "dword", "1"}, "set"},
        {{"set", "\\hkcu" + scratch, probe, "dword", "1"}, "set"},
        {{"set", "HkCu" + scratch + "\\Fresh", "--new", "dword", "1"}, "set"},
        {{"delete", runOn + "\\Sub"}, "delete", true},
        {{"delete", runOn, "--value", "Keep"}, "delete"},
        {{"delete", "HKCU:\\" + scratch + "\\Sub"}, "delete"},
        {{"clean", runOn}, "clean", true},
        {{"clean", "hkcu/" + scratch}, "clean"},
        {{"copy", "$K\\Sub", runOn + "\\Copy"}, "copy", true},
        {{"copy", runOn + "\\Sub", "$K\\Copy"}, "copy"},
        {{"copy", "HKEY_CURRENT_USERX\\Sub", "$K\\Copy"}, "copy"},
    };
}

TEST_F(UsageTest, ErrorLineAndNothingWritten) {
    for (const UsageCase& c : UsageCases(scratch_.path())) {
        SCOPED_TRACE("tessel-reg " + Describe(c.arguments));
        const std::string message = ExpectUsageError(Run(c.arguments), c.command);
        if (c.json) {
            std::vector<std::string> arguments = c.arguments;
            arguments.push_back("--json");
            SCOPED_TRACE("with --json");
            EXPECT_EQ(ExpectUsageError(Run(arguments), c.command, true),
                      JsonText(message).substr(1, JsonText(message).size() - 2))
                << "the same message in both forms";
        }
    }
    EXPECT_TRUE(SameTree(layout_, Snapshot(top())));
    EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, PROBE).has_value());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Win32RegTests"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "x"));
}

// The message of a hive name that runs on names the path and the hive as given.
TEST_F(UsageTest, HiveNameRunningOn) {
    EXPECT_EQ(ExpectUsageError(Run({"delete", "hkcuSoftware"}), "delete"),
              "\"hkcuSoftware\": the hive name hkcu must end the path or be followed by a "
              "backslash");
    EXPECT_EQ(ExpectUsageError(Run({"copy", "$K\\Sub", "HKEY_USERSX\\K"}), "copy"),
              "\"HKEY_USERSX\\K\": the hive name HKEY_USERS must end the path or be followed by a "
              "backslash");
    EXPECT_TRUE(SameTree(layout_, Snapshot(top())));
}

// Every hive spelling the module takes, with its backslash or alone at the end of a parent,
// reaches the key it names.
TEST_F(UsageTest, HiveNamesThatEndOrAreFollowedByABackslash) {
    const std::string below = scratch_.path();
    const std::string listing = ValueLine(1, "Keep", "dword", "1") + KeyLine(1, "Sub");
    for (const std::string& path : {"hkcu\\" + below, "HKEY_CURRENT_USER\\" + below,
                                    "HkCu\\" + below + "\\", "\\hkcu\\" + below}) {
        ExpectRun({"query", path}, {0,
                                    path.substr(0, path.size() - (path.ends_with('\\') ? 1 : 0)) +
                                        "\n" + listing + CountsTail(1, 1),
                                    ""});
    }
    // HKEY_USERS (whose short name hku is a prefix of longer texts) and the leading backslash
    // for HKEY_LOCAL_MACHINE.
    for (const char* path : {"HKEY_USERS\\.Default", "hku\\.Default", "hkey_users\\.default"}) {
        SCOPED_TRACE(path);
        const ProgramResult result = Run({"query", path});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(result.out.starts_with(std::string(path) + "\n")) << result.out;
    }
    MachineScratch machine;
    ExpectRun({"set", "\\Software\\" + machine.name(), "V", "dword", "5"}, {0, "", ""});
    RegKey key = OpenIfExists(HKEY_LOCAL_MACHINE, machine.Path64(), KEY_READ | KEY_WOW64_64KEY);
    ASSERT_TRUE(key);
    EXPECT_EQ(ReadStored(key.get(), "V"), DwordValue(5));
    EXPECT_TRUE(SameTree(layout_, Snapshot(top())));
}

// Each command's help, and the program's: exit 0, text on standard output only. --help wins
// over the rest of a command line and writes nothing.
TEST_F(UsageTest, HelpTexts) {
    const ProgramResult program = Run({"--help"});
    EXPECT_EQ(program.exitCode, 0);
    EXPECT_EQ(program.err, "");
    ASSERT_FALSE(program.out.empty());
    EXPECT_TRUE(program.out.ends_with("\n"));
    for (const char* command : {"query", "get", "set", "delete", "clean", "copy"}) {
        SCOPED_TRACE(command);
        EXPECT_NE(program.out.find(command), std::string::npos) << "the program's help names it";
        const ProgramResult help = Run({command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_NE(help.out.find(command), std::string::npos) << help.out;
        EXPECT_TRUE(help.out.ends_with("\n"));
        EXPECT_NE(help.out, program.out) << "a text of the command's own";
    }
    const ProgramResult setHelp = Run({"set", "--help"});
    ExpectRun({"set", "$K\\Fresh", "V", "dword", "1", "--help"}, {0, setHelp.out, ""});
    ExpectRun({"delete", "$K", "--help"}, {0, Run({"delete", "--help"}).out, ""});
    // Also over a usage error of the same command line.
    ExpectRun({"set", "$K\\Fresh", "V", "float", "1", "--help"}, {0, setHelp.out, ""});
    // -h and /? are --help, as reg users type them, and nothing runs.
    for (const char* flag : {"-h", "/?"}) {
        SCOPED_TRACE(flag);
        ExpectRun({flag}, {0, program.out, ""});
        ExpectRun({"set", "$K\\Fresh", "V", "dword", "1", flag}, {0, setHelp.out, ""});
        ExpectRun({"delete", "$K", flag}, {0, Run({"delete", "--help"}).out, ""});
    }
    EXPECT_TRUE(SameTree(layout_, Snapshot(top())));
}

// --version prints the project's one version number, the one the program's version resource
// carries, wherever it stands; --help wins over it; it writes nothing.
TEST_F(UsageTest, VersionMatchesTheVersionResource) {
    const std::string line = std::string("tessel-reg ") + WIN32_REG_VERSION_TEXT + "\n";
    ExpectRun({"--version"}, {0, line, ""});
    ExpectRun({"set", "$K\\Fresh", "V", "dword", "1", "--version"}, {0, line, ""});
    ExpectRun({"--version", "--json"}, {0, line, ""});
    ExpectRun({"--version", "--help"}, {0, Run({"--help"}).out, ""});
    EXPECT_TRUE(SameTree(layout_, Snapshot(top())));

    const std::optional<FileVersion> resource = ReadFileVersion(TesselRegPath());
    ASSERT_TRUE(resource.has_value());
    EXPECT_EQ(resource->fileType, static_cast<DWORD>(VFT_APP));
    ExpectProjectVersion(*resource);
}

}  // namespace
}  // namespace win32_reg::test
