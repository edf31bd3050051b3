# Shared set-up of scripts/test and scripts/demo: installs what is missing
# (Debian packages) and configures and builds one build directory.
# Source it; it defines functions and the settings below.
#
#   TAV_NO_APT=1                 never run apt-get: a missing package is
#                                named and the script fails (machines whose
#                                packages are managed)
#   CMAKE_BUILD_PARALLEL_LEVEL   jobs of the builds and of the test runs
#                                (default: the processor count)

TAV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
TAV_JOBS="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}"
# cmake --build reads it.
export CMAKE_BUILD_PARALLEL_LEVEL="$TAV_JOBS"

# Packages a fresh Debian machine needs to build, test and run the demo.
TAV_PACKAGES=(cmake make g++ qtbase5-dev qtbase5-dev-tools qtbase5-private-dev libqt5svg5-dev fonts-dejavu-core
              qttools5-dev-tools qttranslations5-l10n)
# Extra packages of the sanitizer and fuzz builds.
TAV_PACKAGES_CHECKS=(clang libclang-rt-14-dev)
# Optional: the benchmarks build when Google Benchmark is there.
TAV_PACKAGES_OPTIONAL=(libbenchmark-dev)
# Extra packages of scripts/package (debhelper's Debian packages) and of its
# check.
TAV_PACKAGES_PACKAGE=(dpkg-dev debhelper)
TAV_PACKAGES_LINT=(lintian)

tav_sudo() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# tav_install_deps [package...]: installs those of the packages that are missing.
tav_install_deps() {
    local want=("$@") missing=() p
    [ ${#want[@]} -gt 0 ] || want=("${TAV_PACKAGES[@]}")
    for p in "${want[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "${TAV_NO_APT:-0}" != 0 ]; then
        echo "Missing packages: ${missing[*]} (TAV_NO_APT is set: install them, or unset it)" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}" >&2
    tav_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq || return 1
    tav_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || return 1
}

# tav_build <builddir> [cmake options...]: configures once, builds incrementally.
tav_build() {
    local dir="$1"; shift
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$TAV_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null || return 1
    elif [ $# -gt 0 ]; then
        cmake "$dir" "$@" >/dev/null || return 1
    fi
    cmake --build "$dir"
}

# tav_ctest <builddir> [ctest options...]: runs the tests registered there; a
# run that finds none fails (a filter that matches nothing, a build without
# tests), as does any failed test.
tav_ctest() {
    local dir="$1"; shift
    ctest --test-dir "$dir" --no-tests=error -j "$TAV_JOBS" "$@"
}
