# The environment every registered test runs in.
set(TAV_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;LC_ALL=C.UTF-8")

# tav_add_qtest(<name> SOURCES <files...> [LIBS <targets...>])
# One QTest executable registered with CTest on the offscreen platform.
function(tav_add_qtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test Qt5::Widgets ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${TAV_TEST_ENVIRONMENT}"
        TIMEOUT 120)
endfunction()

# tav_add_qtest_scale2(<name> <test functions...>)
# Registers <name>_scale2: the given functions of the QTest <name> once more
# on a screen at scale 2.
function(tav_add_qtest_scale2 name)
    add_test(NAME ${name}_scale2 COMMAND ${name} ${ARGN})
    set_tests_properties(${name}_scale2 PROPERTIES
        ENVIRONMENT "${TAV_TEST_ENVIRONMENT};QT_SCALE_FACTOR=2"
        TIMEOUT 120)
endfunction()
