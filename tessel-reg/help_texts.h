// The --help texts: the program's, around the lines of its commands (each command's row gives
// its own), and each command's.
#pragma once

#include <string_view>

namespace tessel_reg {

inline constexpr std::string_view PROGRAM_HELP_HEAD =
    R"(tessel-reg: the Windows registry through the WIN32_REG module

Usage: tessel-reg COMMAND ARGS... [OPTIONS]
       tessel-reg COMMAND --help
       tessel-reg --version
COMMAND in any letter case (query, QUERY, Query).

Commands:
)";

inline constexpr std::string_view PROGRAM_HELP_TAIL = R"(
PATH  a hive and a key below it: hkcu\Software\X, HKEY_LOCAL_MACHINE\Software\X, or
      \Software\X for HKEY_LOCAL_MACHINE. Hives: hklm, hkcu, hkcr, hku, hkpd, hkcc, hkdd
      and their long names (HKEY_CURRENT_USER, ...), in any letter case. A hive name
      ends the path or is followed by a backslash (not by a colon: HKCU:\X is refused).
      Keys are separated by backslashes: a path with a forward slash is refused, so no key
      name with / can be given. query and get also read a hive alone (hkcu, hklm\).
NAME  a value name; "" is the key's default value.
The program declares UTF-8 as its ANSI code page: names and text of any language.

Object options (copy: after SRC for the source, after DST for the destination):
  --read-only            only read (the default of query, get, export, compare, find and
                         copy's source, which never create a key)
  --writable             write; a missing key is created (the default of set, delete,
                         clean, import and copy's destination)
  --view 32|64           the 32-bit or the 64-bit registry view
  --empty-name-any-type  the default value may be read in any form (query, get, copy,
                         export, compare, find)
  --clean                empty the key first (set, import, copy's destination), asking as
                         clean asks; copy refuses it on a DST above SRC

Program options (anywhere):
  --json                 the output as one JSON document; errors as JSON on stderr
  --trace LEVEL          host trace lines up to LEVEL (200, 300, 400, 600) on stderr
  --help                 this text; after a command, that command's
  --version              the program's version (the module's too: they are one)
  --                     every later argument is no option

Output is UTF-8. Exit codes: 0 done, 1 no such key or value (the error line says which),
2 usage error, 3 any other failure, a listing that skipped a key or value, standard output
that could not be written, or a question answered no; compare exits 4 when the keys differ,
find 1 when it finds nothing. A key path may be longer than the 260 characters the module's
ANSI calls take (it is opened a part at a time), but not for clean or --clean. Every walk of
a tree (query --recursive, export, compare, find, copy, the count of a question) stops 512
levels below the key it walks, the registry's own limit, and says so. delete, clean
and --clean of a key that has sub-keys or values, delete --value, and export onto a file
that exists ask first when the standard input is a console (a person at a terminal);
--force asks nobody, and neither does any other standard input (export then refuses to
replace the file). -h and /? are --help too.
)";

inline constexpr std::string_view QUERY_HELP =
    R"(Usage: tessel-reg query PATH [--recursive] [--full-paths] [OPTIONS]

Lists the key's values, then its sub-keys, and counts them:

  hkcu\Software\Example
      Count    dword    7
      Title    wtext    Hello
      Sub\

  2 values, 1 key

A value line is NAME, TYPE and DATA, 4 spaces apart; (default) names the default value.
TYPE: dword and qword (shown in decimal), dword-bytes and qword-bytes (a dword or qword not
of 4 or 8 bytes, in hex), wtext (text, read as wide text), binary (hex digits), or other: a
registry type the module has no host type for (REG_MULTI_SZ, REG_NONE, REG_DWORD_BIG_ENDIAN,
...), its bytes as the module reads them raw (text in the ANSI code page), in hex. A sub-key
line ends with a backslash. Each TYPE has one form of data, in text and in JSON.

The listing is written as it goes. A sub-key that cannot be opened or queried, or an entry
removed since its name was read, is skipped with a line on stderr ("skipped key PATH: ..."),
the rest is listed, and the exit code is 3; in JSON such a key has an "error" member.

PATH is a hive and a key below it (hkcu\Software\X), or a hive alone (hkcu, HKEY_USERS\),
which is only read. A hive name is followed by a backslash, not by a colon; keys are
separated by backslashes, and a path with a forward slash is refused (no key name with /
can be given).

  --recursive   each sub-key followed by its own values and sub-keys, 4 spaces further in
  --full-paths  no indenting: each value line begins with its key's path and each sub-key
                line is the sub-key's path and a backslash, tabs apart, for grep and cut:

                  hkcu\Software\Example<TAB>Count<TAB>dword<TAB>7
                  hkcu\Software\Example\Sub\

                The first line, sub-key lines, the blank line and the counts have no tab
                (cut -s leaves them out). In JSON every key has its "path" too.

Object options: --read-only (default), --view 32|64, --empty-name-any-type.
Program options: --json, --trace LEVEL.
)";

inline constexpr std::string_view GET_HELP =
    R"(Usage: tessel-reg get PATH NAME [--as FORM] [OPTIONS]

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
PATH may be a hive alone (hkcu), which is only read.

Object options: --read-only (default), --view 32|64, --empty-name-any-type.
Program options: --json, --trace LEVEL.
)";

inline constexpr std::string_view SET_HELP = R"(Usage: tessel-reg set PATH NAME TYPE DATA [OPTIONS]
       tessel-reg set PATH NAME --type-id N DATA [OPTIONS]
       tessel-reg set PATH --new TYPE DATA [OPTIONS]
       tessel-reg set PATH NAME TYPE --data-file FILE [OPTIONS]
       tessel-reg set PATH [OPTIONS]

Writes one value, or with PATH alone makes the key and writes nothing (as reg add KEY); the
key and its parents are created when missing (never into a hive alone). With --new the
module names a new value (its number of values and a fresh GUID) and the name is printed.

TYPE    type id  DATA
dword   4        -2147483648..4294967295 (REG_DWORD)
qword   5        -9223372036854775808..18446744073709551615 (8 bytes, stored as REG_BINARY)
bool    6        true, false, 1 or 0 (REG_DWORD)
uint8   2        -128..255 (REG_DWORD)
uint16  3        -32768..65535 (REG_DWORD)
int8    7        -128..127 (REG_DWORD, sign-extended)
int16   17       -32768..32767 (REG_DWORD, sign-extended)
binary  48       an even number of hex digits, "" for no bytes (REG_BINARY)
text    9        text in the ANSI code page, with its terminating zero (REG_SZ)
wtext   10       text, with its terminating zero (REG_SZ)

A number is decimal or 0x-hex, with an optional minus sign (-0x80). Every integer type takes
negative numbers down to the signed minimum of its width, stored as their two's complement:
dword -1 is 4294967295, uint8 -1 is 255.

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
  --force       with --clean, empty the key without asking

--clean empties the key before the value is written; a key that has sub-keys or values is
emptied only after clean's question, when the standard input is a console.

Object options: --writable (default), --read-only, --view 32|64, --clean.
Program options: --json, --trace LEVEL.
)";

inline constexpr std::string_view DELETE_HELP = R"(Usage: tessel-reg delete PATH [--force] [OPTIONS]
       tessel-reg delete PATH --value NAME [OPTIONS]
       tessel-reg delete PATH --values [OPTIONS]

Deletes the key with everything below it, or, with --value, one value of the key ("" for
the default value), or, with --values, every value of the key and none of its sub-keys. A
key that does not exist is not created.

When the standard input is a console and the key has sub-keys or values, the program asks on
stderr first, counting every key below it (or, without sub-keys, its values):

  Delete hkcu\Software\Example and its 3 sub-keys? [y/N]
  Delete hkcu\Software\Example and its 2 values? [y/N]
  Delete the value Count of hkcu\Software\Example? [y/N]

y or yes (in any letter case) deletes; anything else cancels: nothing is deleted, and the
exit code is 3 ("cancelled, nothing was deleted"). With --json it asks the same way, the
document going to stdout. A standard input that is a pipe, a file or NUL (a script) is never
asked, nor is an empty key, nor a value that is not there.

  --force   delete without asking
  --values  every value of the key; its sub-keys stay (asked as "Delete the 3 values of
            hkcu\Software\Example? [y/N]")

Object options: --writable (default), --read-only, --view 32|64.
Program options: --json, --trace LEVEL.
)";

inline constexpr std::string_view CLEAN_HELP = R"(Usage: tessel-reg clean PATH [--force] [OPTIONS]

Deletes every sub-key and value of an existing key; the key itself stays. A key that has
sub-keys or values is emptied only after a question, as delete asks, when the standard input
is a console:

  Empty hkcu\Software\Example: delete its 3 sub-keys and its values? [y/N]
  Empty hkcu\Software\Example: delete its 2 values? [y/N]

  --force   empty the key without asking

Object options: --writable (default), --read-only, --view 32|64.
Program options: --json, --trace LEVEL.
)";

inline constexpr std::string_view COPY_HELP =
    R"(Usage: tessel-reg copy SRC [SRC OPTIONS] DST [DST OPTIONS]

Copies SRC's values and sub-keys, depth first, into DST, which is created when missing.
Values travel raw: REG_SZ and REG_EXPAND_SZ arrive as REG_SZ, REG_QWORD as 8 bytes of
REG_BINARY; a value of another type (REG_MULTI_SZ, REG_NONE, ...) ends the copy with
ERR_BAD_PARAMETER, as does SRC's default value unless SRC has --empty-name-any-type, and
a name longer than 259 bytes (ERR_BUFFER_TOO_SMALL): the error line names the value or key
that stopped it. What was copied before a failure stays.

A copy onto SRC itself, or into a key below SRC (which would copy into itself without end),
is refused before anything is written, as is --clean of a DST above SRC, which would empty
the source; paths are compared in any letter case, hkcu also as hku\<user>, hkcr as the
Software\Classes keys it merges, and the two views of hklm\Software apart. --clean empties
DST first, after clean's question when the standard input is a console and DST holds
anything.

  --force   with --clean, empty DST without asking

Object options after SRC are the source's (default --read-only): --read-only, --view 32|64,
--empty-name-any-type. Those after DST are the destination's (default --writable):
--read-only, --writable, --view 32|64, --clean. Program options: --json, --trace LEVEL.
)";

inline constexpr std::string_view IMPORT_HELP =
    R"(Usage: tessel-reg import FILE [--into PATH] [--dry-run] [--skip-unsupported] [--clean]
                        [--force] [OPTIONS]

Writes what FILE holds ("-" for the standard input), key by key in its order:

- a .reg file as reg import reads it ("Windows Registry Editor Version 5.00" or REGEDIT4 as
  its first line; UTF-16 with its byte order mark, UTF-8 with or without one, otherwise the
  system's ANSI code page): [KEY] and its values, "NAME"="text" (REG_SZ), dword:N
  (REG_DWORD), hex: bytes (REG_BINARY; hex(1): as REG_SZ text, ANSI in a REGEDIT4 file), @
  for the default value, "NAME"=- deletes a value, [-KEY] a key with its tree; ";" and "#"
  comment lines, a ";" comment after data, hex data continued after a comma and a backslash
  (blank and ";" lines between). Keys are full paths with their hive
  (HKEY_CURRENT_USER\Software\X), the keys after the first in any spelling of it; "A\\B"
  is A\B, as reg takes it. A line reg would skip as malformed refuses the whole file.
- the JSON listing of a whole tree that query prints (recursive, in JSON): its key, values
  and sub-keys, written to the listing's path or to --into PATH; a backup of a key that
  restores into any key.

The whole file is checked first: a file that is not one of these forms, a key path the module
does not take, a name with no form in the ANSI code page, or anything the registry would
refuse (a zero character in a key path, name or text, an empty key name, a key name past 255
characters, a path past 512 levels, a value name past 16383 characters) is refused with the
file and line, and nothing is written or deleted. Key paths of any length are opened a part
at a time. So is a value of a type the module cannot write (hex(2) REG_EXPAND_SZ,
hex(7) REG_MULTI_SZ, hex(b) REG_QWORD, hex(0), ...; a listing's qword, dword-bytes and
other), unless --skip-unsupported is given. Keys and values that are not there count as deleted.

  --into PATH          the key the file's top key goes to: a .reg file's first key (every
                       other key of the file must be below it) or the listing's key
  --dry-run            print what would be written and deleted, write nothing
  --skip-unsupported   write the rest, list what was skipped on stderr and exit with 3
  --clean              empty the key the file's first key goes to before anything is written
                       (after clean's question at a console); every key of the file must lie
                       below it
  --force              with --clean, empty it without asking

A write the registry refuses although the file passed (access denied, a key changed meanwhile)
stops the import with the file, line and key, and what was written before it.

Object options: --writable (default), --view 32|64, --clean.
Program options: --json (what was written, deleted and skipped), --trace LEVEL.
)";

inline constexpr std::string_view EXPORT_HELP =
    R"(Usage: tessel-reg export PATH FILE [--force] [OPTIONS]

Writes the key at PATH with its whole tree to FILE as reg export writes it: "Windows Registry
Editor Version 5.00", UTF-16 with its byte order mark, CRLF line ends, every key a section
[KEY] named from its hive's long name (HKEY_CURRENT_USER\Software\X). Text values (REG_SZ
and REG_EXPAND_SZ alike: the module does not tell them apart) come out as "text", or as
hex(1): with every byte when the text has a zero character inside or none at its end;
REG_DWORD as dword:N (hex(4): when not of 4 bytes), REG_QWORD as hex(b):, REG_BINARY as
hex:. A value of a type the module does not name (REG_MULTI_SZ, REG_NONE, ...) is left out
with one line on stderr, and so is a key or value that cannot be read; the rest is written
and the exit code is 3. import reads the file back, and so does reg import.

The file is written whole once the tree is listed (a failed write leaves an existing file as
it was). A FILE that exists is replaced only when a person at a console says yes, or with
--force.

  --force   replace FILE unasked

Object options: --read-only (default), --view 32|64, --empty-name-any-type.
Program options: --json (counts of what was written), --trace LEVEL.
)";

inline constexpr std::string_view COMPARE_HELP =
    R"(Usage: tessel-reg compare A [A OPTIONS] B [B OPTIONS] [--recursive]

Compares the values of key A with those of key B, and the names of their sub-keys; with
--recursive the sub-keys of one name all the way down too. One line per difference, then
the counts:

  <    Only    dword    7
  >    Sub\Extra\
  !=    Sub\Title    wtext    été    wtext    hiver

  1 only in A, 1 only in B, 1 different

< marks what only A has, > what only B has (of a key only on one side, the key alone),
!= a value in both whose type or data differ: A's type and data, then B's. Paths are
relative to A and B: a key's ends with a backslash, a value's is KEY\NAME ((default) for the
default value), its type and data as query shows them. Names match whatever their letter
case, as the registry's do (Été matches ÉTÉ); values of one name are the same when their
type and every byte are (a text's bytes after its first zero too). REG_SZ and REG_EXPAND_SZ,
which the module does not tell apart, both show as wtext and so compare alike. Two values of
types the module has no host type for ("other") with the same bytes may still be of two
types: they are not told apart, ?= with both sides, and not the same.

Exit codes: 0 the same, 4 different or not told apart, 1 A or B does not exist, 2 usage
error, 3 any other failure, or a key or value that could not be read on either side (said on
stderr as query says it; what it holds is not compared).

  --recursive   compare the trees below A and B

Object options after A are A's, after B are B's (both --read-only, the only way compare
reads): --read-only, --view 32|64, --empty-name-any-type. Program options: --json, --trace
LEVEL.
)";

inline constexpr std::string_view FIND_HELP =
    R"(Usage: tessel-reg find PATH PATTERN [--keys] [--values] [--data] [--case-sensitive]
       [OPTIONS]

Searches the whole tree below PATH for PATTERN in key names, value names and the data of
text values, and prints each key and value that holds it, with full paths, then the count:

  hkcu\Software\Example\Été\
  hkcu\Software\Example    Note    wtext    un été chaud

  2 matches

A key is its path and a backslash; a value is its key's path, then its name, type and data
as query shows them, 4 spaces apart. PATTERN is plain text (no wildcards), found anywhere
in a name or text. Letter case does not count unless --case-sensitive is given: each
character matches its capital (é finds É, д finds Д), but no letter turns into two, so
STRASSE does not find Straße. Numbers, binary data and types the module has no host type
for ("other") are not searched.

  --keys             search key names
  --values           search value names
  --data             search text data
                     (any of them together; all three when none is given)
  --case-sensitive   letter case must match too

Exit codes: 0 found, 1 nothing found (or no such key: an error line then says so), 2 usage
error, 3 any other failure, or a key or value that could not be read (said on stderr as
query says it; the rest is searched).

Object options: --read-only (default), --view 32|64, --empty-name-any-type.
Program options: --json, --trace LEVEL.
)";

}  // namespace tessel_reg
