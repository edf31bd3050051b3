# The checks of .ci/run beyond the plain suite: the whole suite built with
# AddressSanitizer, UndefinedBehaviorSanitizer and leak detection, and the
# bounded libFuzzer runs. Source it; it defines functions only.

. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

TAV_SAN_BUILD_DIR="${TAV_SAN_BUILD_DIR:-$TAV_ROOT/build-asan}"
TAV_FUZZ_BUILD_DIR="${TAV_FUZZ_BUILD_DIR:-$TAV_ROOT/build-fuzz}"
# Seconds of fuzzing per target.
TAV_FUZZ_SECONDS="${TAV_FUZZ_SECONDS:-60}"

# tav_sanitizer_env: every report ends the process with a failure.
tav_sanitizer_env() {
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$TAV_ROOT/tests/sanitizer/lsan.supp:print_suppressions=0"
    export QT_QPA_PLATFORM=offscreen
}

# tav_report_scan <log>: fails when a sanitizer report is in the log, also
# one from a process whose exit status nobody looked at.
tav_report_scan() {
    local pattern="ERROR: (AddressSanitizer|LeakSanitizer)|runtime error: |SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer"
    if grep -qE "$pattern" "$1"; then
        grep -nE "$pattern" "$1" | head -n 20 >&2 || true
        echo "Sanitizer report in $1" >&2
        return 1
    fi
}

# tav_check_sanitize: builds the tree in $TAV_SAN_BUILD_DIR with the
# sanitizers (clang; benchmarks off) and runs the whole suite there.
tav_check_sanitize() {
    tav_install_deps "${TAV_PACKAGES_CHECKS[@]}" || return 1
    CC=clang CXX=clang++ tav_build "$TAV_SAN_BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug -DTAV_SANITIZE=ON \
        -DTAV_BUILD_BENCH=OFF -DTAV_BUILD_TESTS=ON || return 1
    tav_sanitizer_env
    # The whole output goes to the log (not only that of failed tests), so
    # that the scan sees every report.
    local log="$TAV_SAN_BUILD_DIR/ctest-sanitize.log" rc=0
    ctest --test-dir "$TAV_SAN_BUILD_DIR" -V -j "$(nproc 2>/dev/null || echo 2)" --timeout 600 >"$log" 2>&1 || rc=$?
    grep -E "tests passed|The following tests|^\s+[0-9]+ - |Total Test time" "$log" || true
    tav_report_scan "$log" || rc=1
    [ "$rc" -eq 0 ] || { echo "Sanitizer suite failed (log: $log)" >&2; return 1; }
}

# tav_fuzz_targets: the fuzz/<name>/ directories with a seed corpus; the
# target of each is fuzz_<name>.
tav_fuzz_targets() {
    local d
    for d in "$TAV_ROOT"/fuzz/*/; do
        [ -d "$d/corpus" ] && [ -f "$d/CMakeLists.txt" ] && basename "$d"
    done
}

# tav_check_fuzz [name...]: builds the fuzz targets (clang, libFuzzer with
# ASan and UBSan) in $TAV_FUZZ_BUILD_DIR and runs each for
# $TAV_FUZZ_SECONDS on a copy of its committed corpus. A crash, a leak, a
# time-out or a sanitizer report fails the check; the input that did it is
# kept in $TAV_FUZZ_BUILD_DIR/artifacts.
tav_check_fuzz() {
    local names=("$@") n failed=()
    [ ${#names[@]} -gt 0 ] || mapfile -t names < <(tav_fuzz_targets)
    [ ${#names[@]} -gt 0 ] || { echo "No fuzz targets" >&2; return 1; }
    tav_install_deps "${TAV_PACKAGES_CHECKS[@]}" || return 1

    local dir="$TAV_FUZZ_BUILD_DIR" jobs targets=()
    jobs="$(nproc 2>/dev/null || echo 2)"
    for n in "${names[@]}"; do targets+=("fuzz_$n"); done
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        CC=clang CXX=clang++ cmake -S "$TAV_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAV_FUZZ=ON \
            -DTAV_BUILD_BENCH=OFF >/dev/null || return 1
    fi
    cmake --build "$dir" -j "$jobs" --target "${targets[@]}" || return 1

    tav_sanitizer_env
    # libFuzzer reports leaks itself, per input; the sanitizer must not
    # abort first, so that the input is written out. libFuzzer's own C++
    # runtime comes before the shared sanitizer runtime in the link order,
    # which is harmless (it defines no allocator) but fails ASan's check.
    export ASAN_OPTIONS="${ASAN_OPTIONS/abort_on_error=1/abort_on_error=0}:verify_asan_link_order=0"
    mkdir -p "$dir/artifacts" "$dir/corpus"
    for n in "${names[@]}"; do
        local work="$dir/corpus/$n" log="$dir/fuzz-$n.log" rc=0 extra=() dict
        rm -rf "$work" && mkdir -p "$work"
        for dict in "$TAV_ROOT/fuzz/$n"/*.dict; do
            [ -f "$dict" ] && extra+=(-dict="$dict")
        done
        echo "== fuzz_$n: ${TAV_FUZZ_SECONDS}s" >&2
        # Fuzzing with the leak scan after every input runs some fifty
        # times slower (Qt's caches make nearly every input look like it
        # leaks), so the scan runs once per input of the grown corpus after.
        (cd "$dir" && "$dir/bin/fuzz_$n" -max_total_time="$TAV_FUZZ_SECONDS" -timeout=25 -rss_limit_mb=2560 \
            -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$n-" "${extra[@]}" \
            "$work" "$TAV_ROOT/fuzz/$n/corpus" &&
            "$dir/bin/fuzz_$n" -runs=0 -timeout=25 -rss_limit_mb=2560 -detect_leaks=1 \
            -artifact_prefix="$dir/artifacts/$n-leak-" "$work" "$TAV_ROOT/fuzz/$n/corpus") >"$log" 2>&1 || rc=$?
        grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|DONE +cov" "$log" | head -n 3 >&2 || true
        tav_report_scan "$log" || rc=1
        if [ "$rc" -ne 0 ]; then
            tail -n 60 "$log" >&2 || true
            echo "fuzz_$n failed (log: $log; input in $dir/artifacts)" >&2
            failed+=("$n")
        fi
    done
    [ ${#failed[@]} -eq 0 ] || { echo "Fuzz targets failed: ${failed[*]}" >&2; return 1; }
}
