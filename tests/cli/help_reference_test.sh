#!/bin/sh
# The documents say what the program says: docs/tessel-reg.md holds every help text as
# tessel-reg prints it; the README's table of commands has a row for each command of the help,
# and each option a row, the README or the reference names is one the program's help lists.
# Arguments: the source directory, the build directory.
set -u
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
export WIN32_REG_PREFIX=${WIN32_REG_PREFIX:-$build_dir/wineprefix}
help() { "$source_dir/scripts/wine-run" "$build_dir/bin/tessel-reg.exe" "$@" --help | tr -d '\r'; }

"$source_dir/scripts/help-reference" "$build_dir" "$work/reference.md" ||
    fail "scripts/help-reference failed"
cmp -s "$work/reference.md" "$source_dir/docs/tessel-reg.md" ||
    fail "docs/tessel-reg.md does not hold the program's help texts (run scripts/help-reference):
$(diff "$source_dir/docs/tessel-reg.md" "$work/reference.md" | head -20)"

# The README's section on the program.
readme=$work/readme.md
sed -n '/^## tessel-reg$/,/^## /p' "$source_dir/README.md" >"$readme"
[ -s "$readme" ] || fail "the README has no section ## tessel-reg"

commands=$(help | awk '/^Commands:/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }')
[ -n "$commands" ] || fail "no commands in the help"
all=$work/all-help.txt
help >"$all"
for command in $commands; do
    help "$command" >"$work/$command.txt"
    cat "$work/$command.txt" >>"$all"
    # The README's row of the command: "| `COMMAND ...` | ... |".
    row=$(grep -E "^\| \`$command( |\`)" "$readme" | head -n 1)
    [ -n "$row" ] || fail "the README's table has no row for $command"
    cell=$(printf '%s\n' "$row" | cut -d'|' -f2)
    for option in $(printf '%s\n' "$cell" | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
        grep -qe "$option" "$work/$command.txt" ||
            fail "the README's row of $command names $option, which its help does not"
    done
done
# Every command row of the README is a command of the help.
for command in $(grep -oE '^\| `[a-z]+' "$readme" | sed 's/^| `//' | sort -u); do
    printf '%s\n' $commands | grep -qx "$command" ||
        fail "the README's table has a row for $command, which the help does not list"
done
# An option the README or the reference's notes name is one some help lists.
sed '/^<!-- help texts begin -->$/,$d' "$source_dir/docs/tessel-reg.md" >"$work/notes.md"
cat "$readme" >>"$work/notes.md"
for option in $(grep -oE -- '(^|[ `(])--[a-z][a-z0-9-]*' "$work/notes.md" | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
    grep -qe "$option" "$all" || fail "the documents name $option, which no help lists"
done
echo "PASSED: the reference and the README's table say what the help of $(printf '%s\n' $commands | wc -l) commands says"
