#include "help.h"

namespace tessel_reg {
namespace {

constexpr std::string_view kProgram =
    R"(tessel-reg: the Windows registry through the WIN32_REG module

Usage: tessel-reg COMMAND ARGS... [OPTIONS]
       tessel-reg COMMAND --help
       tessel-reg --version

Commands:
  query  PATH [--recursive]            list a key's values and sub-keys
  get    PATH NAME [--as FORM]         show one value
  set    PATH NAME TYPE DATA           write one value (or --type-id N, or --new)
  delete PATH [--value NAME]           delete a key with its tree, or one value
  clean  PATH                          empty a key and keep it
  copy   SRC [OPTIONS] DST [OPTIONS]   copy a key's values and sub-keys into another key
  import FILE [--into PATH]            write a .reg file or a query --recursive --json listing

PATH  a hive and a key below it: hkcu\Software\X, HKEY_LOCAL_MACHINE\Software\X, or
      \Software\X for HKEY_LOCAL_MACHINE. Hives: hklm, hkcu, hkcr, hku, hkpd, hkcc, hkdd
      and their long names (HKEY_CURRENT_USER, ...), in any letter case. A hive name
      ends the path or is followed by a backslash.
NAME  a value name; "" is the key's default value.
The program declares UTF-8 as its ANSI code page: names and text of any language.

Object options (copy: after SRC for the source, after DST for the destination):
  --read-only            only read (the default of query, get and copy's source)
  --writable             write; a missing key is created (the default of set, delete,
                         clean and copy's destination)
  --view 32|64           the 32-bit or the 64-bit registry view
  --empty-name-any-type  the default value may be read in any form
  --clean                empty the key when the object becomes ready

Program options (anywhere):
  --json                 the output as one JSON document; errors as JSON on stderr
  --trace LEVEL          host trace lines up to LEVEL (200, 300, 400, 600) on stderr
  --help                 this text; after a command, that command's
  --version              the program's version (the module's too: they are one)
  --                     every later argument is no option

Output is UTF-8. Exit codes: 0 done, 1 no such key or value (the error line says which),
2 usage error, 3 any other failure, a listing that skipped a key or value, standard output
that could not be written, or a question answered no. A key path may be longer than the 260
characters the module's ANSI calls take (it is opened a part at a time), but not for clean
or --clean. delete and clean of a key that has sub-keys ask first when the standard input is
a console (a person at a terminal); --force, or any other standard input, asks nobody.
)";

constexpr std::string_view kQuery =
    R"(Usage: tessel-reg query PATH [--recursive] [--full-paths] [OPTIONS]

Lists the key's values, then its sub-keys, and counts them:

  hkcu\Software\Example
      Count    dword    7
      Title    wtext    Hello
      Sub\

  2 values, 1 key

A value line is NAME, TYPE and DATA, 4 spaces apart; (default) names the default value.
TYPE: dword and qword (shown in decimal), wtext (text, read as wide text), binary (hex
digits), or other: a registry type the module has no host type for (REG_MULTI_SZ, REG_NONE,
REG_DWORD_BIG_ENDIAN, ...), its bytes as the module reads them raw (text in the ANSI code
page), in hex. A sub-key line ends with a backslash.

The listing is written as it goes. A sub-key that cannot be opened or queried, or an entry
removed since its name was read, is skipped with a line on stderr ("skipped key PATH: ..."),
the rest is listed, and the exit code is 3; in JSON such a key has an "error" member.

  --recursive   each sub-key followed by its own values and sub-keys, 4 spaces further in
  --full-paths  no indenting: each value line begins with its key's path and each sub-key
                line is the sub-key's path and a backslash, tabs apart, for grep and cut:

                  hkcu\Software\Example<TAB>Count<TAB>dword<TAB>7
                  hkcu\Software\Example\Sub\

                The first line, sub-key lines, the blank line and the counts have no tab
                (cut -s leaves them out). In JSON every key has its "path" too.

Object options: --read-only (default), --writable, --view 32|64, --empty-name-any-type,
--clean. Program options: --json, --trace LEVEL.
)";

constexpr std::string_view kGet = R"(Usage: tessel-reg get PATH NAME [--as FORM] [OPTIONS]

Shows one value as NAME, TYPE and DATA, with the type the module reports.

  --as raw      as query shows it (text read again as wide text), the default
  --as text     ANSI text (type id 9); other types come raw
  --as wtext    wide text (type id 10); text values only
  --as string   into a host string object (type id 56); text values only
  --as object   into a host sample object (type id 57); binary values in the host's
                serialized form; shows the object's payload in hex
  --as buffer   into a buffer object (type id 58)

TYPE is that of query; "other" (bytes in hex) for a type the module has no host type
for, whatever the form. The default value ("") reads as query reads it, as text or wtext,
or in any form with --empty-name-any-type. A missing value is "value not found", a
missing key "key not found" (both exit 1).

Object options: --read-only (default), --writable, --view 32|64, --empty-name-any-type,
--clean. Program options: --json, --trace LEVEL.
)";

constexpr std::string_view kSet = R"(Usage: tessel-reg set PATH NAME TYPE DATA [OPTIONS]
       tessel-reg set PATH NAME --type-id N DATA [OPTIONS]
       tessel-reg set PATH --new TYPE DATA [OPTIONS]
       tessel-reg set PATH NAME TYPE --data-file FILE [OPTIONS]

Writes one value; the key and its parents are created when missing. With --new the module
names a new value (its number of values and a fresh GUID) and the name is printed.

TYPE    type id  DATA
dword   4        0..4294967295 or -2147483648..-1, decimal or 0x-hex (REG_DWORD)
qword   5        0..18446744073709551615 (8 bytes, stored as REG_BINARY)
bool    6        true, false, 1 or 0 (REG_DWORD)
uint8   2        0..255 (REG_DWORD)
uint16  3        0..65535 (REG_DWORD)
int8    7        -128..127 (REG_DWORD, sign-extended)
int16   17       -32768..32767 (REG_DWORD, sign-extended)
binary  48       an even number of hex digits, "" for no bytes (REG_BINARY)
text    9        text in the ANSI code page, with its terminating zero (REG_SZ)
wtext   10       text, with its terminating zero (REG_SZ)

  --type-id N   any host type id; DATA by the id's kind: the integer ids as numbers of their
                width, 6 as bool, 9 and 10 as text, 56 as text in a host string object, 57
                as hex digits for a host sample object that the host serializes, 58 as hex
                digits in a buffer object, every other id as hex digits. The module refuses
                the ids it has no registry type for.
  --new         let the module name a new value
  --data-file FILE
                DATA from a file, "-" for the standard input (for data too long for the
                command line): its bytes as they are where DATA is hex digits (binary and the
                other raw ids), otherwise UTF-8 text taken as DATA: text and wtext whole,
                numbers and bools without the white space around them

Object options: --writable (default), --read-only, --view 32|64, --clean.
Program options: --json, --trace LEVEL.
)";

constexpr std::string_view kDelete = R"(Usage: tessel-reg delete PATH [--force] [OPTIONS]
       tessel-reg delete PATH --value NAME [OPTIONS]

Deletes the key with everything below it, or, with --value, one value of the key ("" for
the default value). A key that does not exist is not created.

When the standard input is a console and the key has sub-keys, the program asks on stderr
first, counting every key below it:

  Delete hkcu\Software\Example and its 3 sub-keys? [y/N]

y or yes (in any letter case) deletes; anything else cancels: nothing is deleted, and the
exit code is 3 ("cancelled, nothing was deleted"). With --json it asks the same way, the
document going to stdout. A standard input that is a pipe, a file or NUL (a script) is never
asked, nor is a key without sub-keys or a value.

  --force   delete without asking

Object options: --writable (default), --read-only, --view 32|64, --clean (--value only).
Program options: --json, --trace LEVEL.
)";

constexpr std::string_view kClean = R"(Usage: tessel-reg clean PATH [--force] [OPTIONS]

Deletes every sub-key and value of an existing key; the key itself stays. A key that has
sub-keys is emptied only after a question, as delete asks, when the standard input is a
console:

  Empty hkcu\Software\Example: delete its 3 sub-keys and its values? [y/N]

  --force   empty the key without asking

Object options: --writable (default), --read-only, --view 32|64.
Program options: --json, --trace LEVEL.
)";

constexpr std::string_view kCopy = R"(Usage: tessel-reg copy SRC [SRC OPTIONS] DST [DST OPTIONS]

Copies SRC's values and sub-keys, depth first, into DST, which is created when missing.
Values travel raw: REG_SZ and REG_EXPAND_SZ arrive as REG_SZ, REG_QWORD as 8 bytes of
REG_BINARY; a value of another type (REG_MULTI_SZ, REG_NONE, ...) ends the copy with
ERR_BAD_PARAMETER, as does SRC's default value unless SRC has --empty-name-any-type, and
a name longer than 259 bytes (ERR_BUFFER_TOO_SMALL): the error line names the value or key
that stopped it. What was copied before a failure stays.

Object options after SRC are the source's (default --read-only), those after DST the
destination's (default --writable): --read-only, --writable, --view 32|64,
--empty-name-any-type, --clean. Program options: --json, --trace LEVEL.
)";

constexpr std::string_view kImport =
    R"(Usage: tessel-reg import FILE [--into PATH] [--dry-run] [--skip-unsupported] [OPTIONS]

Writes what FILE holds ("-" for the standard input), key by key in its order:

- a .reg file as reg export and regedit write them ("Windows Registry Editor Version 5.00" or
  REGEDIT4; UTF-16 with its byte order mark, UTF-8 with or without one, otherwise the system's
  ANSI code page): [KEY] and its values, "NAME"="text" (REG_SZ), dword:N (REG_DWORD), hex:
  bytes (REG_BINARY), @ for the default value, "NAME"=- deletes a value, [-KEY] a key with
  its tree. Keys are full paths with their hive (HKEY_CURRENT_USER\Software\X).
- the listing that query --recursive --json prints: its key, values and sub-keys, written
  to the listing's path or to --into PATH; a backup of a key that restores into any key.

The whole file is checked first: a file that is not one of these forms, a key path the module
does not take, or a name with no form in the ANSI code page is refused with the file and line,
and nothing is written. So is a value of a type the module cannot write (hex(2) REG_EXPAND_SZ,
hex(7) REG_MULTI_SZ, hex(b) REG_QWORD, hex(0), ...; a listing's qword), unless
--skip-unsupported is given. Keys and values that are not there count as deleted.

  --into PATH          the key the file's top key goes to: a .reg file's first key (every
                       other key of the file must be below it) or the listing's key
  --dry-run            print what would be written and deleted, write nothing
  --skip-unsupported   write the rest, list what was skipped on stderr and exit with 3

Object options: --writable (default), --view 32|64, --empty-name-any-type.
Program options: --json (what was written, deleted and skipped), --trace LEVEL.
)";

}  // namespace

std::string_view HelpText(std::optional<Command> command) {
    if (!command) {
        return kProgram;
    }
    switch (*command) {
        case Command::Query:
            return kQuery;
        case Command::Get:
            return kGet;
        case Command::Set:
            return kSet;
        case Command::Delete:
            return kDelete;
        case Command::Clean:
            return kClean;
        case Command::Copy:
            return kCopy;
        case Command::Import:
            return kImport;
    }
    return kProgram;
}

}  // namespace tessel_reg
