# What `cmake --install` lays out, in two components:
#
#   module  the module library in TAV_MODULE_INSTALL_DIR (libTavViewHtml.so,
#           the name hosts load, links to libTavViewHtml.so.<version>), the
#           generated and public headers of the exported classes, the CMake
#           package TavViewHtml (install(EXPORT) targets), the docs
#   demo    tavhost (with the embedded server linked in), the stand-in host
#           libraries and their headers in directories of their own, so that
#           they never shadow a real host's, their CMake targets, and the
#           sample data root
#
# Installed binaries find each other through relative run paths ($ORIGIN),
# so that an unpacked tree works wherever it lies. No installed file names
# a directory of the build machine: the package records the host SDK the
# module was built against by the digest of its headers, not by its path.

include(CMakePackageConfigHelpers)

set(TAV_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/TavViewHtml")
set(TAV_DEMO_LIB_DIR "${CMAKE_INSTALL_LIBDIR}/tavviewhtml-demo")
set(TAV_DEMO_INCLUDE_DIR "${CMAKE_INSTALL_INCLUDEDIR}/tavviewhtml-demo")
set(TAV_DEMO_DATA_DIR "${CMAKE_INSTALL_DATADIR}/tavviewhtml-demo")

# tav_origin_rpath(<var> <from dir> <to dir>): "$ORIGIN/<relative path>",
# both directories relative to the install prefix.
function(tav_origin_rpath var from to)
    file(RELATIVE_PATH _rel "/${from}" "/${to}")
    if(_rel STREQUAL "")
        set(${var} "$ORIGIN" PARENT_SCOPE)
    else()
        set(${var} "$ORIGIN/${_rel}" PARENT_SCOPE)
    endif()
endfunction()

# ---- the host SDK the module is built against --------------------------------

# The module's ABI includes the SDK's classes (CTavCliMod is its window's
# base), so what identifies the SDK is the declared host interface: the
# headers of host/include, by name and content. A consumer's SDK must have
# the same (TavViewHtmlConfig.cmake checks it).
file(GLOB _tav_sdk_headers RELATIVE "${PROJECT_SOURCE_DIR}/host/include" "${PROJECT_SOURCE_DIR}/host/include/*.h")
list(SORT _tav_sdk_headers)
if(TAV_EXTERNAL_HOST)
    set(_tav_sdk_dir "${TAV_HOST_INCLUDE_DIR}")
    set(TAV_PACKAGE_HOST_SDK external)
    set(TAV_PACKAGE_HOST_LIBRARY_NAMES "")
    foreach(_lib IN LISTS TAV_HOST_LIBRARIES)
        get_filename_component(_name "${_lib}" NAME)
        list(APPEND TAV_PACKAGE_HOST_LIBRARY_NAMES "${_name}")
    endforeach()
else()
    set(_tav_sdk_dir "${PROJECT_SOURCE_DIR}/host/include")
    set(TAV_PACKAGE_HOST_SDK stand-in)
    set(TAV_PACKAGE_HOST_LIBRARY_NAMES
        "${CMAKE_SHARED_LIBRARY_PREFIX}TavClient_x64${CMAKE_SHARED_LIBRARY_SUFFIX}"
        "${CMAKE_SHARED_LIBRARY_PREFIX}TavMdx_x64${CMAKE_SHARED_LIBRARY_SUFFIX}")
endif()
set(_tav_sdk_text "")
foreach(_h IN LISTS _tav_sdk_headers)
    if(NOT EXISTS "${_tav_sdk_dir}/${_h}")
        message(FATAL_ERROR "The host SDK in ${_tav_sdk_dir} has no ${_h}, which the module's host interface declares")
    endif()
    file(SHA256 "${_tav_sdk_dir}/${_h}" _sum)
    string(APPEND _tav_sdk_text "${_h} ${_sum}\n")
endforeach()
string(SHA256 TAV_PACKAGE_HOST_SDK_DIGEST "${_tav_sdk_text}")
set(TAV_PACKAGE_HOST_SDK_HEADERS "${_tav_sdk_headers}")
message(STATUS "Host SDK: ${TAV_PACKAGE_HOST_SDK}, headers ${TAV_PACKAGE_HOST_SDK_DIGEST}")

# ---- module ---------------------------------------------------------------

# The module directory may be absolute (where a host scans, whatever the
# prefix); tavhost and the package config then name it as it is.
if(IS_ABSOLUTE "${TAV_MODULE_INSTALL_DIR}")
    set(TAV_MODULE_DIR_ABSOLUTE ON)
else()
    set(TAV_MODULE_DIR_ABSOLUTE OFF)
endif()

target_include_directories(TavViewHtml INTERFACE
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/TavViewHtml>)
target_link_libraries(TavViewHtml INTERFACE $<INSTALL_INTERFACE:TavViewHtml::Host>)
# The unversioned name (the file hosts open) goes with the library itself.
install(TARGETS TavViewHtml EXPORT TavViewHtmlTargets
    LIBRARY DESTINATION "${TAV_MODULE_INSTALL_DIR}" COMPONENT module NAMELINK_COMPONENT module)

# The exported classes and what their headers include of the module's own.
install(FILES
    ${PROJECT_SOURCE_DIR}/popups/TimeIntervalDialog.h
    ${PROJECT_SOURCE_DIR}/popups/LineEditButton.h
    ${TAV_GENERATED_INCLUDE_DIR}/TavViewHtmlExport.h
    ${TAV_GENERATED_INCLUDE_DIR}/TavViewHtmlVersion.h
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/TavViewHtml" COMPONENT module)

install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT module)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/
    DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT module
    FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

install(EXPORT TavViewHtmlTargets NAMESPACE TavViewHtml::
    DESTINATION "${TAV_CMAKE_INSTALL_DIR}" COMPONENT module)
configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/TavViewHtmlConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/TavViewHtmlConfig.cmake
    INSTALL_DESTINATION "${TAV_CMAKE_INSTALL_DIR}"
    PATH_VARS CMAKE_INSTALL_INCLUDEDIR TAV_MODULE_INSTALL_DIR TAV_DEMO_INCLUDE_DIR)
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/package/TavViewHtmlConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/package/TavViewHtmlConfig.cmake
    ${PROJECT_BINARY_DIR}/package/TavViewHtmlConfigVersion.cmake
    DESTINATION "${TAV_CMAKE_INSTALL_DIR}" COMPONENT module)

# The module's run path. Every host has loaded its client and MDX libraries
# before it loads a module, and the module's needs resolve to those: an
# external SDK's module carries none (the SDK's directory on the build
# machine is nothing to the host's), nor does one in an absolute directory,
# whose way to the prefix is unknown until the install.
if(TAV_EXTERNAL_HOST OR TAV_MODULE_DIR_ABSOLUTE)
    set_target_properties(TavViewHtml PROPERTIES INSTALL_RPATH "")
else()
    # The stand-in, where the demo component puts it.
    tav_origin_rpath(_tav_module_rpath "${TAV_MODULE_INSTALL_DIR}" "${TAV_DEMO_LIB_DIR}")
    set_target_properties(TavViewHtml PROPERTIES INSTALL_RPATH "${_tav_module_rpath}")
endif()

# ---- demo -----------------------------------------------------------------

if(NOT TAV_EXTERNAL_HOST)
    tav_origin_rpath(_tav_bin_rpath "${CMAKE_INSTALL_BINDIR}" "${TAV_DEMO_LIB_DIR}")
    set_target_properties(tavhost PROPERTIES INSTALL_RPATH "${_tav_bin_rpath}")
    set_target_properties(TavClient_x64 TavMdx_x64 PROPERTIES INSTALL_RPATH "$ORIGIN")

    # Installed, tavhost looks for modules in the module directory too.
    if(TAV_MODULE_DIR_ABSOLUTE)
        set(_tav_bin_to_modules "${TAV_MODULE_INSTALL_DIR}")
    else()
        file(RELATIVE_PATH _tav_bin_to_modules "/${CMAKE_INSTALL_BINDIR}" "/${TAV_MODULE_INSTALL_DIR}")
    endif()
    set_property(TARGET TavHostCore APPEND PROPERTY
        COMPILE_DEFINITIONS TAVHOST_MODULE_DIR="${_tav_bin_to_modules}")
    set_property(TARGET tavhost APPEND PROPERTY
        COMPILE_DEFINITIONS TAVHOST_VERSION="${PROJECT_VERSION}")

    install(TARGETS tavhost RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT demo)
    # The stand-in host as TavViewHtml::Host, with its two libraries.
    set_target_properties(TavHostStandIn PROPERTIES EXPORT_NAME Host)
    install(TARGETS TavClient_x64 TavMdx_x64 TavHostStandIn EXPORT TavViewHtmlHostTargets
        LIBRARY DESTINATION "${TAV_DEMO_LIB_DIR}" COMPONENT demo
        INCLUDES DESTINATION "${TAV_DEMO_INCLUDE_DIR}")
    install(EXPORT TavViewHtmlHostTargets NAMESPACE TavViewHtml::
        DESTINATION "${TAV_CMAKE_INSTALL_DIR}" COMPONENT demo)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/
        DESTINATION "${TAV_DEMO_INCLUDE_DIR}" COMPONENT demo
        FILES_MATCHING PATTERN "*.h")
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/server/
        DESTINATION "${TAV_DEMO_DATA_DIR}/server" COMPONENT demo
        PATTERN "*.py" EXCLUDE)
endif()
