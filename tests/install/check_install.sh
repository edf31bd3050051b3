#!/usr/bin/env bash
# Installs the build into fresh prefixes and uses the result as an
# integrator would: every file is in the component module or demo, the
# module component alone holds no demo file, the tree holds no test, bench
# or fuzz file and no path of the build machine, every public header
# compiles on its own against the package, the installed module library is
# versioned (SONAME libTavViewHtml.so.<major>, hosts open the unversioned
# name) and marked never to be unmapped, the package refuses a host SDK
# whose headers differ from the module's, the installed tavhost reports
# the installed module's version, and examples/host-integration builds
# against the package, runs, unloads the module and ends with exit 0.
#   check_install.sh <build dir> <source dir> <work dir> <c++ compiler> <libdir> <module dir>
# (the last two relative to the prefix)
set -euo pipefail
build="$1" src="$2" work="$3" cxx="$4" libdir="$5" moddir="$6"
fail() { echo "check_install: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
cmake --install "$build" --prefix "$work/module-only" --component module >/dev/null
# Every installed file belongs to one of the two components.
cmake --install "$build" --prefix "$work/unspecified" --component Unspecified >/dev/null
[ -z "$(find "$work/unspecified" -type f 2>/dev/null)" ] || fail "files outside the components module and demo"

for f in "$moddir/libTavViewHtml.so" include/TavViewHtml/TimeIntervalDialog.h \
         include/TavViewHtml/LineEditButton.h include/TavViewHtml/TavViewHtmlVersion.h \
         include/TavViewHtml/TavViewHtmlExport.h "$libdir/cmake/TavViewHtml/TavViewHtmlConfig.cmake" \
         "$libdir/cmake/TavViewHtml/TavViewHtmlConfigVersion.cmake" "$libdir/cmake/TavViewHtml/TavViewHtmlTargets.cmake" \
         "$libdir/cmake/TavViewHtml/TavViewHtmlHostTargets.cmake" bin/tavhost; do
    [ -e "$prefix/$f" ] || fail "missing from the install tree: $f"
done
if (cd "$work/module-only" && find . -path './bin*' -o -path '*/tavviewhtml-demo*' -o -name 'libTav*_x64*' -o -name 'TavViewHtmlHost*.cmake' | grep .); then
    fail "demo files in the module component"
fi
if (cd "$prefix" && find . | grep -Ei '(^|/)(tst_|bench|fuzz|corpus|tests?(/|$))|NullModule|\.supp$'); then
    fail "test, bench or fuzz files in the install tree"
fi
# Hosts may unload it: its threads and post routine need it mapped.
readelf -d "$prefix/$moddir/libTavViewHtml.so" | grep 'Flags:.*NODELETE' >/dev/null ||
    fail "the installed module library is not marked nodelete"
# Versioned, the unversioned name a link to it.
readelf -d "$prefix/$moddir/libTavViewHtml.so" | grep -q 'SONAME.*\[libTavViewHtml\.so\.[0-9]*\]' ||
    fail "the installed module library has no versioned SONAME"
[ -L "$prefix/$moddir/libTavViewHtml.so" ] && [ -e "$prefix/$moddir/$(readelf -d "$prefix/$moddir/libTavViewHtml.so" |
    sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')" ] || fail "libTavViewHtml.so is not a link to the SONAME's file"
"$src/tests/install/check_no_build_paths.sh" "$prefix" "$build" "$src" || fail "build-machine paths in the install tree"
echo "install tree:"
(cd "$prefix" && find . -type f | sort)

# Each public header on its own.
hdr="$work/headers"
mkdir -p "$hdr"
{
    echo 'cmake_minimum_required(VERSION 3.20)'
    echo 'project(TavViewHtmlHeaders LANGUAGES CXX)'
    echo 'set(CMAKE_CXX_STANDARD 17)'
    echo 'find_package(TavViewHtml CONFIG REQUIRED)'
    echo 'add_library(headers OBJECT)'
    echo 'target_link_libraries(headers PRIVATE TavViewHtml::TavViewHtml)'
} >"$hdr/CMakeLists.txt"
for h in "$prefix"/include/TavViewHtml/*.h; do
    n="$(basename "$h" .h)"
    printf '#include <%s.h>\n#include <%s.h>\n' "$n" "$n" >"$hdr/$n.cpp"
    echo "target_sources(headers PRIVATE $n.cpp)" >>"$hdr/CMakeLists.txt"
done
cmake -S "$hdr" -B "$hdr/build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$hdr/build" -j 2 >/dev/null || fail "a public header does not compile on its own"

# Another host SDK (one header changed) is refused, saying why.
other="$work/other-sdk"
cp -r "$prefix/include/tavviewhtml-demo" "$other"
echo '// another SDK' >>"$other/CTavCliMod.h"
if cmake -S "$hdr" -B "$work/other-sdk-build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" \
        -DTavViewHtml_HOST_INCLUDE_DIR="$other" \
        -DTavViewHtml_HOST_LIBRARIES="$prefix/$libdir/tavviewhtml-demo/libTavClient_x64.so;$prefix/$libdir/tavviewhtml-demo/libTavMdx_x64.so" \
        >"$work/other-sdk.log" 2>&1; then
    fail "the package took a host SDK whose headers differ from the module's"
fi
# CMake wraps the reason at a width that depends on the paths in it.
tr -s ' \n' '  ' <"$work/other-sdk.log" | grep -q "differs from the one TavViewHtml was built against" ||
    { cat "$work/other-sdk.log" >&2; fail "a different host SDK was refused without the reason"; }

export QT_QPA_PLATFORM=offscreen
version="$("$prefix/bin/tavhost" --version)" || fail "installed tavhost --version failed"
echo "$version"
grep -qF "($prefix/$moddir/libTavViewHtml.so)" <<<"$version" ||
    fail "installed tavhost did not find the installed module"

cmake -S "$src/examples/host-integration" -B "$work/consumer" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/consumer.log"
cmake --build "$work/consumer" -j 2 >>"$work/consumer.log" || { cat "$work/consumer.log"; fail "consumer build failed"; }
"$work/consumer/host-integration" || fail "host-integration exited with $?"
