# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer for the
# whole tree (a separate build directory).
if(TAV_SANITIZE)
    set(_tav_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_compile_options(${_tav_san} -g -O1)
    add_link_options(${_tav_san})
endif()

# libFuzzer: instrument everything for coverage; the fuzz targets add the
# fuzzer's main themselves.
if(TAV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TAV_FUZZ needs clang (CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g -O1)
    add_link_options(-fsanitize=address,undefined)
endif()
