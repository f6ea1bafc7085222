#!/bin/sh
# A program built as a user builds it against an installed release: the build installed into
# a fresh prefix, the installed headers compiled on their own, examples/list-values configured
# and built against that prefix alone with the project's toolchain, run under Wine on a key it
# is given; a major version the package is not refused; the release archive built, unpacked
# and its tessel-reg.exe asked for its version. The client API guide's program
# (docs/client-api.md) is built the same way and
# run twice.
# Arguments: the source directory, the build directory, the project's version.
set -u
source_dir=$1
build_dir=$2
version=$3
# The entry's own Wine prefix, or the build tree's.
prefix_dir=${WIN32_REG_PREFIX:-$build_dir/wineprefix}
work=$(mktemp -d)
key='HKCU\Software\Win32RegTests\consumer'
reg() { WIN32_REG_PREFIX="$prefix_dir" "$source_dir/scripts/wine-run" reg "$@" >/dev/null 2>&1; }
fail() {
    echo "FAIL: $*"
    reg delete "$key" /f
    reg delete 'HKCU\Software\Example' /f
    rm -rf "$work"
    exit 1
}
run() { WIN32_REG_PREFIX="$prefix_dir" "$source_dir/scripts/wine-run" "$@"; }
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
prefix=$work/prefix

cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "install: $(cat "$work/install.log")"
for file in bin/WIN32_REG.dll bin/tessel-reg.exe lib/libtessel_host.a include/tessel/host.h \
    include/tessel/client/registry_object.h include/win32_reg/registry/interface.h \
    lib/cmake/Tessel/TesselConfig.cmake lib/cmake/Tessel/TesselConfigVersion.cmake \
    lib/cmake/Tessel/TesselTargets.cmake share/doc/WIN32_REG/README.md \
    share/doc/WIN32_REG/docs/tessel-reg.md share/doc/WIN32_REG/docs/client-api.md; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
# The tests' probe of the host stays out of the package: no header of it, no target.
[ ! -e "$prefix/include/tessel/testing" ] || fail "the tests' probe headers were installed"
! grep -rqE 'class HostProbe|namespace tessel::testing' "$prefix/include" ||
    fail "an installed header declares the tests' probe"
! grep -q tessel_host_testing "$prefix"/lib/cmake/Tessel/*.cmake ||
    fail "the package names the tests' probe library"
[ ! -e "$prefix/lib/libtessel_host_testing.a" ] || fail "the tests' probe library was installed"
# Every installed header on its own, with nothing but the installed include root.
for header in $(cd "$prefix/include" && find . -name '*.h' | sort); do
    x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -x c++ \
        -I"$prefix/include" -I"$prefix/include/win32_reg" "$prefix/include/$header" \
        >"$work/header.log" 2>&1 || fail "installed header $header: $(grep -m 3 error "$work/header.log")"
done

cmake -S "$source_dir/examples/list-values" -B "$work/example" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTessel_DIR="$prefix/lib/cmake/Tessel" \
    >"$work/configure.log" 2>&1 || fail "configuring the example: $(tail -20 "$work/configure.log")"
cmake --build "$work/example" >"$work/build.log" 2>&1 ||
    fail "building the example: $(tail -20 "$work/build.log")"

# A package of another major version is refused.
mkdir "$work/v2"
printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(v2 LANGUAGES CXX)' \
    'find_package(Tessel 2.0 CONFIG REQUIRED)' >"$work/v2/CMakeLists.txt"
if cmake -S "$work/v2" -B "$work/v2/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTessel_DIR="$prefix/lib/cmake/Tessel" >"$work/v2.log" 2>&1; then
    fail "find_package(Tessel 2.0) took version $version"
fi
grep -q "$version" "$work/v2.log" || fail "the refusal names no version: $(cat "$work/v2.log")"

reg add "$key\\Sub" /f || fail "reg add"
reg add "$key" /v Count /t REG_DWORD /d 7 /f || fail "reg add"
reg add "$key" /v 'Zähler' /t REG_DWORD /d 8 /f || fail "reg add"
reg add "$key" /v 'Gruß' /t REG_SZ /d 'Grüße' /f || fail "reg add"
reg add "$key" /v Blob /t REG_BINARY /d 0102ff /f || fail "reg add"
WIN32_REG_PREFIX="$prefix_dir" "$source_dir/scripts/wine-run" \
    "$work/example/list-values.exe" 'hkcu\Software\Win32RegTests\consumer' >"$work/out" 2>"$work/err" ||
    fail "list-values exited with $?: $(cat "$work/err")"
# The example has no manifest of its own: it runs, and prints, in code page 1252. Wine keeps a
# key's values in the order of their names.
tr -d '\r' <"$work/out" >"$work/out.lf"
printf 'value Blob binary, 3 bytes\nvalue Count dword 7\nvalue Gru\337 text Gr\374\337e\nvalue Z\344hler dword 8\nkey Sub\n' \
    >"$work/expected.lf"
cmp -s "$work/out.lf" "$work/expected.lf" || fail "list-values printed: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "list-values wrote on stderr: $(cat "$work/err")"
# A key that does not exist: one line on stderr with the module's status, exit code 1.
status=0
WIN32_REG_PREFIX="$prefix_dir" "$source_dir/scripts/wine-run" \
    "$work/example/list-values.exe" 'hkcu\Software\Win32RegTests\consumer\Missing' \
    >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "list-values of a missing key exited with $status"
tr -d '\r' <"$work/err" >"$work/err.lf"
grep -qx 'list-values: .*Missing: ERR_KEY_NOT_FOUND (0x8000D002), Windows error 2' "$work/err.lf" ||
    fail "list-values of a missing key said: $(cat "$work/err")"
reg delete "$key" /f

# The client API guide's program, as a reader would build it: its code block, the package and
# nothing else.
mkdir "$work/counter"
awk '/^<!-- guide-program -->$/ { found = 1; next }
     found && /^```cpp$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$source_dir/docs/client-api.md" >"$work/counter/main.cpp"
[ -s "$work/counter/main.cpp" ] || fail "no program in docs/client-api.md"
cat >"$work/counter/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(counter LANGUAGES CXX)
find_package(Tessel 1.0 CONFIG REQUIRED)
add_executable(counter main.cpp)
set_target_properties(counter PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON)
target_compile_options(counter PRIVATE -Wall -Wextra -Werror)
target_link_libraries(counter PRIVATE Tessel::tessel_host)
target_link_options(counter PRIVATE -static -static-libgcc -static-libstdc++)
add_custom_command(TARGET counter POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${Tessel_MODULE} $<TARGET_FILE_DIR:counter>)
CMAKE
cmake -S "$work/counter" -B "$work/counter/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTessel_DIR="$prefix/lib/cmake/Tessel" >"$work/counter.log" 2>&1 &&
    cmake --build "$work/counter/build" >>"$work/counter.log" 2>&1 ||
    fail "building the guide's program: $(grep -m 5 -E 'error|Error' "$work/counter.log")"
reg delete 'HKCU\Software\Example' /f
for n in 1 2; do
    run "$work/counter/build/counter.exe" >"$work/out" 2>"$work/err" ||
        fail "the guide's program exited with $?: $(cat "$work/err")"
    tr -d '\r' <"$work/out" >"$work/out.lf"
    printf 'Program\nRuns\nrun %s\n' "$n" >"$work/expected.lf"
    cmp -s "$work/out.lf" "$work/expected.lf" || fail "the guide's program printed: $(cat "$work/out")"
done
run reg query 'HKCU\Software\Example' /s >"$work/query" 2>&1 || fail "reg query: $(cat "$work/query")"
tr -d '\r' <"$work/query" | grep -q 'Runs *REG_DWORD *0x2$' || fail "Runs after two runs: $(cat "$work/query")"
tr -d '\r' <"$work/query" | grep -q 'Verbose *REG_DWORD *0x1$' || fail "Settings\\Verbose: $(cat "$work/query")"
reg delete 'HKCU\Software\Example' /f

# The release archive, unpacked, and its program's version.
archive=WIN32_REG-$version-win64
rm -f "$build_dir/$archive.zip"
cmake --build "$build_dir" --target package >"$work/package.log" 2>&1 ||
    fail "the package target: $(tail -20 "$work/package.log")"
[ -f "$build_dir/$archive.zip" ] || fail "no $archive.zip in the build tree"
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$build_dir/$archive.zip") || fail "unpacking $archive.zip"
[ -f "$work/unpacked/$archive/bin/WIN32_REG.dll" ] || fail "no bin/WIN32_REG.dll in the archive"
WIN32_REG_PREFIX="$prefix_dir" "$source_dir/scripts/wine-run" \
    "$work/unpacked/$archive/bin/tessel-reg.exe" --version >"$work/version" 2>&1 ||
    fail "tessel-reg --version from the archive: $(cat "$work/version")"
[ "$(cat "$work/version")" = "tessel-reg $version" ] || fail "the archive's tessel-reg said: $(cat "$work/version")"

rm -rf "$work"
echo "PASSED: installed, the example built against the prefix and ran, $archive.zip unpacked"
