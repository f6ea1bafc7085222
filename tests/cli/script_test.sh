#!/bin/sh
# scripts/tessel-reg as a user runs it: it builds nothing when the build is current, runs the
# program in the prefix WINEPREFIX names (here the build tree's test prefix), passes the
# program's exit code on, and Wine prints nothing of its own; it checks and builds again only
# when a source changed.
# Arguments: the source directory, the build directory.
set -u
# A script's run, whatever ctest was started from: a terminal would be asked before delete.
exec </dev/null
source_dir=$1
export TESSEL_REG_BUILD=$2
export WINEPREFIX=${WIN32_REG_PREFIX:-$2/wineprefix}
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

# The dependency check and the build are skipped while no source changed since the last build
# through the script, and run again when one did: a copy of the script in a source tree of its
# own, whose dependency check and cmake only record that they ran.
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/src" "$tree/build/bin" "$work/bin"
cp "$source_dir/scripts/tessel-reg" "$tree/scripts/"
cp "$TESSEL_REG_BUILD/bin/tessel-reg.exe" "$TESSEL_REG_BUILD/bin/WIN32_REG.dll" "$tree/build/bin/"
: >"$tree/build/CMakeCache.txt"
printf 'int main() {}\n' >"$tree/src/main.cpp"
printf '#!/bin/sh\necho deps >>"%s"\n' "$work/calls" >"$tree/scripts/install-deps"
printf '#!/bin/sh\necho "cmake $*" >>"%s"\n' "$work/calls" >"$work/bin/cmake"
chmod +x "$tree/scripts/install-deps" "$work/bin/cmake"
: >"$work/calls"
# step DESCRIPTION BUILDS: one run; BUILDS is 1 when it is to check and build, else 0.
step() {
    before=$(wc -l <"$work/calls")
    PATH=$work/bin:$PATH TESSEL_REG_BUILD=$tree/build "$tree/scripts/tessel-reg" --version \
        >out 2>err || fail "$1: the copy exited with $?: $(cat err)"
    grep -q '^tessel-reg ' out || fail "$1: the copy printed: $(cat out err)"
    calls=$(($(wc -l <"$work/calls") - before))
    [ "$calls" = $(($2 * 2)) ] || fail "$1: $calls calls instead of $(($2 * 2)): $(cat "$work/calls")"
    if [ "$2" = 1 ]; then
        tail -n 2 "$work/calls" | tr '\n' ' ' | grep -q "^deps cmake --build $tree/build --target tessel-reg $" ||
            fail "$1: called $(tail -n 2 "$work/calls")"
    fi
}
step "first run" 1
step "nothing changed" 0
printf '// changed\n' >>"$tree/src/main.cpp"
step "a source changed" 1
step "nothing changed since" 0
: >"$tree/src/added.cpp"
step "a source added" 1
rm "$tree/src/added.cpp"
step "a source removed" 1
: >"$tree/build/bin/output.txt"
step "only the build tree changed" 0
echo "PASSED: scripts/tessel-reg"
