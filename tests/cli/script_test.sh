#!/bin/sh
# scripts/tessel-reg as a user runs it: it builds nothing when the build is current, runs the
# program in the prefix WINEPREFIX names (here the build tree's test prefix), passes the
# program's exit code on, and Wine prints nothing of its own.
# Arguments: the source directory, the build directory.
set -u
# A script's run, whatever ctest was started from: a terminal would be asked before delete.
exec </dev/null
source_dir=$1
export TESSEL_REG_BUILD=$2
export WINEPREFIX=$2/wineprefix
unset WINEDEBUG
key='hkcu\Software\tessel-reg script test'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
run() { "$source_dir/scripts/tessel-reg" "$@"; }
fail() { echo "FAIL: $*"; run delete "$key" >/dev/null 2>&1; exit 1; }

run set "$key" Count dword 7 >out 2>err || fail "set exited with $?: $(cat err)"
[ ! -s out ] && [ ! -s err ] || fail "set printed: $(cat out err)"
# Written into the prefix that WINEPREFIX names, as Wine's own reg sees it there.
WIN32_REG_PREFIX=$WINEPREFIX "$source_dir/scripts/wine-run" reg query "$key" /v Count >out 2>&1
grep -q 'Count.*REG_DWORD.*0x7' out || fail "reg query in $WINEPREFIX found: $(cat out)"
run set "$key\\Sub" Title wtext 'Hello, wörld' 2>err || fail "set exited with $?: $(cat err)"
run query "$key" --recursive >out 2>err || fail "query exited with $?: $(cat err)"
printf '%s\n' "$key" '    Count    dword    7' '    Sub\' '        Title    wtext    Hello, wörld' \
    '' '2 values, 1 key' >expected
cmp -s out expected || fail "query printed: $(cat out err)"
[ ! -s err ] || fail "query wrote on stderr: $(cat err)"
# A standard output that cannot be written fails the command, and says so.
run query "$key" >/dev/full 2>err
code=$?
[ "$code" = 3 ] || fail "query into /dev/full exited with $code"
[ "$(cat err)" = 'tessel-reg: query: writing standard output failed: Windows error 112' ] ||
    fail "query into /dev/full wrote: $(cat err)"
run get "$key" Count --json >/dev/full 2>err
[ $? = 3 ] && grep -q '"output":"writing standard output failed","winError":112' err ||
    fail "get into /dev/full wrote: $(cat err)"
run delete "$key" 2>err || fail "delete exited with $?: $(cat err)"
run query "$key" >out 2>err
code=$?
[ "$code" = 1 ] || fail "query of a deleted key exited with $code"
[ ! -s out ] || fail "query of a deleted key printed: $(cat out)"
[ "$(cat err)" = 'tessel-reg: query: ERR_KEY_NOT_FOUND (0x8000D002), Windows error 2: key not found' ] ||
    fail "query of a deleted key wrote: $(cat err)"
echo "PASSED: scripts/tessel-reg"
