# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer for the
# whole tree (a separate build directory), and libFuzzer targets.
#
#   cmake -S . -B build-asan -DCMAKE_CXX_COMPILER=clang++ -DTAV_SANITIZE=ON -DTAV_BUILD_BENCH=OFF
#   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTAV_FUZZ=ON
#
# scripts/lib/checks.sh runs both with the options a report needs to fail.
#
# ThreadSanitizer, for the documents prepared on threads of their own (a
# build directory of its own; it cannot share a process with ASan):
#
#   cmake -S . -B build-tsan -DTAV_SANITIZE_THREAD=ON -DTAV_BUILD_BENCH=OFF
#
# docs/threads.md says how to run the tests under it and what to ignore.

option(TAV_SANITIZE_THREAD "Build with ThreadSanitizer (not with TAV_SANITIZE or TAV_FUZZ)" OFF)

# tav_link_shared_sanitizer_runtime(<runtime> <flag>): with clang, links the
# sanitizer runtime libclang_rt.<runtime> as a shared library. The host
# libraries are shared and linked with --no-undefined; clang links its
# static runtime into executables only, which leaves the libraries'
# sanitizer calls undefined. With the shared runtime they resolve, and
# every binary finds it through its rpath. <flag> is the driver's option
# that asks for it (-shared-libasan, -shared-libsan).
function(tav_link_shared_sanitizer_runtime runtime flag)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        return()
    endif()
    execute_process(
        COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.${runtime}-${CMAKE_SYSTEM_PROCESSOR}.so
        OUTPUT_VARIABLE _rt
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_rt}" OR NOT EXISTS "${_rt}")
        message(FATAL_ERROR "The clang sanitizer runtime is missing (Debian: libclang-rt-14-dev)")
    endif()
    get_filename_component(_rt_dir "${_rt}" DIRECTORY)
    add_link_options(${flag} "-Wl,-rpath,${_rt_dir}")
endfunction()

if(TAV_SANITIZE_THREAD)
    if(TAV_SANITIZE OR TAV_FUZZ)
        message(FATAL_ERROR "TAV_SANITIZE_THREAD excludes TAV_SANITIZE and TAV_FUZZ (one sanitizer runtime per process)")
    endif()
    set(_tav_tsan -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${_tav_tsan} -g -O1)
    add_link_options(${_tav_tsan})
    tav_link_shared_sanitizer_runtime(tsan -shared-libsan)
endif()

if(TAV_SANITIZE OR TAV_FUZZ)
    # Every report is fatal: UB included, so a run cannot pass over one.
    set(_tav_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${_tav_san} -g -O1)
    add_link_options(${_tav_san})
    tav_link_shared_sanitizer_runtime(asan -shared-libasan)
endif()

if(TAV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TAV_FUZZ needs clang (CXX=clang++)")
    endif()
    # Coverage for the fuzzer everywhere; the fuzz targets link its main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# tav_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>])
# One libFuzzer executable. fuzz/<dir>/ holds its sources and its seed
# corpus in fuzz/<dir>/corpus; .ci/run runs the target fuzz_<dir> on it.
function(tav_add_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
