# The checks of .ci/run beyond the plain suite: the whole suite built with
# AddressSanitizer, UndefinedBehaviorSanitizer and leak detection, the
# preparation and document suites built with ThreadSanitizer, and the
# bounded libFuzzer runs. Source it; it defines functions only.

. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

TAV_SAN_BUILD_DIR="${TAV_SAN_BUILD_DIR:-$TAV_ROOT/build-asan}"
TAV_TSAN_BUILD_DIR="${TAV_TSAN_BUILD_DIR:-$TAV_ROOT/build-tsan}"
TAV_FUZZ_BUILD_DIR="${TAV_FUZZ_BUILD_DIR:-$TAV_ROOT/build-fuzz}"
# The suites that drive documents across the module's threads: every test
# registered under these build-tree directories runs under ThreadSanitizer.
TAV_TSAN_SUITES=(tests/prepare tests/documents)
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
    tav_ctest "$TAV_SAN_BUILD_DIR" -V --timeout 600 >"$log" 2>&1 || rc=$?
    grep -E "tests passed|The following tests|^\s+[0-9]+ - |Total Test time" "$log" || true
    tav_report_scan "$log" || rc=1
    [ "$rc" -eq 0 ] || { echo "Sanitizer suite failed (log: $log)" >&2; return 1; }
}

# tav_tsan_triage <report dir> <build dir>: sorts the ThreadSanitizer
# reports written there (one file per process) and fails when one is the
# project's. A data race is the project's when one of its two accesses has
# a frame of the project's code (the source tree, or the sources the build
# generates; the tests' own code does not count: it is on every GUI-thread
# stack, as the caller of the event loop), or when a module worker is one
# of its threads. Every access a worker makes has such a frame anyway, as
# each runs under CTavPrepareWorker::run. The others are between the toolkit's own threads
# (the file dialog's gatherer, Qt's thread pool) and the GUI thread inside
# the toolkit, handed over under a QMutex that ThreadSanitizer cannot see
# (docs/threads.md); no suppression can name them without also covering
# the module: their frames are the toolkit's allocator and containers.
# They are counted and listed, one line each. Any other report type, a
# lost stack or a runtime error counts as the project's.
tav_tsan_triage() {
    local reports="$1" build f
    build="$(cd "$2" && pwd)" || return 1
    local files=()
    for f in "$reports"/*; do [ -f "$f" ] && files+=("$f"); done
    [ ${#files[@]} -gt 0 ] || { echo "ThreadSanitizer reports: 0" >&2; return 0; }
    awk -v root="$TAV_ROOT/" -v tests="$TAV_ROOT/tests/" -v build="$build/" -v btests="$build/tests/" '
        function flush() {
            if (inrep) {
                if (own) { owned++; printf "%s(%s %s)\n\n", text, file, binary > "/dev/stderr" }
                else { toolkit++; print "  toolkit:" threads ": " summary " " binary > "/dev/stderr" }
            }
            inrep = 0; own = 0; inacc = 0; text = ""; summary = ""; binary = ""; threads = ""
        }
        FNR == 1 { flush() }
        /(ERROR|FATAL): ThreadSanitizer/ { flush(); owned++; print FILENAME ": " $0 > "/dev/stderr"; next }
        /^WARNING: ThreadSanitizer:/ { flush(); inrep = 1; file = FILENAME; own = ($0 !~ /: data race/) }
        !inrep { next }
        /^==================$/ { if (summary != "") flush(); next }
        { text = text $0 "\n" }
        /^SUMMARY: ThreadSanitizer/ { summary = $0; sub(/^SUMMARY: ThreadSanitizer: /, "", summary) }
        binary == "" && match($0, /\(tst_[A-Za-z0-9_]+\+/) { binary = "in " substr($0, RSTART + 1, RLENGTH - 2) }
        /^  [A-Z]/ { inacc = ($0 ~ /^  (Previous )?([Aa]tomic )?([Rr]ead|[Ww]rite) of size/) }
        /^  Thread T[0-9]+ ./ { split($0, q, "\047"); if (!index(threads, q[2])) threads = threads " " q[2] }
        # The name as the system keeps it: 15 characters.
        /Thread T[0-9]+ .TavPrepareWork/ { own = 1 }
        inacc && /failed to restore the stack/ { own = 1 }
        inacc && /^    #[0-9]+ / && (index($0, " " root) || index($0, " " build)) &&
            !index($0, " " tests) && !index($0, " " btests) { own = 1 }
        END {
            flush()
            printf "ThreadSanitizer reports: %d in the project'"'"'s code, %d between toolkit threads\n", owned, toolkit > "/dev/stderr"
            exit (owned > 0)
        }' "${files[@]}"
}

# tav_check_tsan: builds the suites of $TAV_TSAN_SUITES with ThreadSanitizer
# (gcc; benchmarks off) in $TAV_TSAN_BUILD_DIR and runs them. A failed test
# or a report in the project's code (tav_tsan_triage) fails the check. The
# reports go to one file per process in $TAV_TSAN_BUILD_DIR/tsan-reports;
# suppressions: tests/sanitizer/tsan.supp (toolkit functions only).
# gcc, not clang: the shared libraries need a shared runtime, and clang
# 14's depends on libstdc++, whose initialiser then runs before the
# runtime's own and calls into it: every process crashed at start.
tav_check_tsan() {
    tav_install_deps g++ libtsan2 || return 1
    local dir="$TAV_TSAN_BUILD_DIR" suite
    # Makefiles: each suite's directory builds its own tests and what they
    # need, not the whole tree.
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        CC=gcc CXX=g++ cmake -S "$TAV_ROOT" -B "$dir" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DTAV_SANITIZE_THREAD=ON -DTAV_BUILD_BENCH=OFF -DTAV_BUILD_TESTS=ON >/dev/null || return 1
    else
        cmake "$dir" >/dev/null || return 1
    fi
    local build_log="$dir/build-tsan.log"
    : >"$build_log"
    for suite in "${TAV_TSAN_SUITES[@]}"; do
        make -C "$dir/$suite" -j "$TAV_JOBS" --no-print-directory >>"$build_log" 2>&1 ||
            { tail -n 40 "$build_log" >&2; echo "ThreadSanitizer build failed ($suite)" >&2; return 1; }
    done

    # exitcode=0: a report does not fail its test here, the triage judges it.
    local reports="$dir/tsan-reports" log="$dir/ctest-tsan.log" rc=0
    rm -rf "$reports" && mkdir -p "$reports"
    export QT_QPA_PLATFORM=offscreen
    export TSAN_OPTIONS="halt_on_error=0:exitcode=0:history_size=7:second_deadlock_stack=1:log_path=$reports/tsan:suppressions=$TAV_ROOT/tests/sanitizer/tsan.supp"
    : >"$log"
    for suite in "${TAV_TSAN_SUITES[@]}"; do
        tav_ctest "$dir/$suite" --output-on-failure --timeout 600 >>"$log" 2>&1 || rc=$?
    done
    unset TSAN_OPTIONS
    grep -E "tests passed|The following tests|^\s+[0-9]+ - |Total Test time" "$log" || true
    tav_tsan_triage "$reports" "$dir" || rc=1
    [ "$rc" -eq 0 ] || { echo "ThreadSanitizer suites failed (log: $log, reports: $reports)" >&2; return 1; }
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

    local dir="$TAV_FUZZ_BUILD_DIR" targets=()
    for n in "${names[@]}"; do targets+=("fuzz_$n"); done
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        CC=clang CXX=clang++ cmake -S "$TAV_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAV_FUZZ=ON \
            -DTAV_BUILD_BENCH=OFF >/dev/null || return 1
    fi
    cmake --build "$dir" --target "${targets[@]}" || return 1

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
