# What `cmake --install` lays out, in two components:
#
#   module  the module library in TAV_MODULE_INSTALL_DIR, the public headers
#           of the exported classes, the CMake package TavViewHtml, the docs
#   demo    tavhost (with the embedded server linked in), the stand-in host
#           libraries and their headers in directories of their own, so that
#           they never shadow a real host's, and the sample data root
#
# Installed binaries find each other through relative run paths ($ORIGIN),
# so that an unpacked tree works wherever it lies.

include(CMakePackageConfigHelpers)

set(TAV_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/TavViewHtml")
set(TAV_DEMO_LIB_DIR "${CMAKE_INSTALL_LIBDIR}/tavviewhtml-demo")
set(TAV_DEMO_INCLUDE_DIR "${CMAKE_INSTALL_INCLUDEDIR}/tavviewhtml-demo")
set(TAV_DEMO_DATA_DIR "${CMAKE_INSTALL_DATADIR}/tavviewhtml-demo")

# tav_install_full_dir(<var> <dir>): <dir> made absolute against the prefix.
function(tav_install_full_dir var dir)
    if(IS_ABSOLUTE "${dir}")
        set(${var} "${dir}" PARENT_SCOPE)
    else()
        set(${var} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
endfunction()

# tav_origin_rpath(<var> <from dir> <to dir>): "$ORIGIN/<relative path>".
function(tav_origin_rpath var from to)
    tav_install_full_dir(_from "${from}")
    tav_install_full_dir(_to "${to}")
    file(RELATIVE_PATH _rel "${_from}" "${_to}")
    if(_rel STREQUAL "")
        set(${var} "$ORIGIN" PARENT_SCOPE)
    else()
        set(${var} "$ORIGIN/${_rel}" PARENT_SCOPE)
    endif()
endfunction()

# ---- module ---------------------------------------------------------------

install(TARGETS TavViewHtml
    LIBRARY DESTINATION "${TAV_MODULE_INSTALL_DIR}" COMPONENT module)

# The exported classes and what their headers include of the module's own.
install(FILES
    ${PROJECT_SOURCE_DIR}/popups/TimeIntervalDialog.h
    ${PROJECT_SOURCE_DIR}/popups/LineEditButton.h
    ${PROJECT_SOURCE_DIR}/window/TavViewHtmlExport.h
    ${PROJECT_SOURCE_DIR}/window/TavViewHtmlVersion.h
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/TavViewHtml" COMPONENT module)

install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT module)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/
    DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT module
    FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

# The package records which host the module was built against: an
# external SDK (its paths, which a consumer may override) or the stand-in,
# whose targets come with the demo component.
set(TAV_PACKAGE_EXTERNAL_HOST OFF)
if(TAV_EXTERNAL_HOST)
    set(TAV_PACKAGE_EXTERNAL_HOST ON)
endif()
configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/TavViewHtmlConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/TavViewHtmlConfig.cmake
    INSTALL_DESTINATION "${TAV_CMAKE_INSTALL_DIR}"
    PATH_VARS CMAKE_INSTALL_INCLUDEDIR TAV_MODULE_INSTALL_DIR)
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/package/TavViewHtmlConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/package/TavViewHtmlConfig.cmake
    ${PROJECT_BINARY_DIR}/package/TavViewHtmlConfigVersion.cmake
    DESTINATION "${TAV_CMAKE_INSTALL_DIR}" COMPONENT module)

if(TAV_EXTERNAL_HOST)
    # The module finds the SDK where it lay at build time (a host that
    # loaded its own libraries first keeps those).
    set(_tav_sdk_rpath "")
    foreach(_lib IN LISTS TAV_HOST_LIBRARIES)
        if(IS_ABSOLUTE "${_lib}")
            get_filename_component(_dir "${_lib}" DIRECTORY)
            list(APPEND _tav_sdk_rpath "${_dir}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES _tav_sdk_rpath)
    set_target_properties(TavViewHtml PROPERTIES INSTALL_RPATH "${_tav_sdk_rpath}")
endif()

# ---- demo -----------------------------------------------------------------

if(NOT TAV_EXTERNAL_HOST)
    tav_origin_rpath(_tav_bin_rpath "${CMAKE_INSTALL_BINDIR}" "${TAV_DEMO_LIB_DIR}")
    set_target_properties(tavhost PROPERTIES INSTALL_RPATH "${_tav_bin_rpath}")
    set_target_properties(TavClient_x64 TavMdx_x64 PROPERTIES INSTALL_RPATH "$ORIGIN")
    # Built against the stand-in, the module finds it where the demo
    # component puts it (a host that loaded its own first keeps its own).
    tav_origin_rpath(_tav_module_rpath "${TAV_MODULE_INSTALL_DIR}" "${TAV_DEMO_LIB_DIR}")
    set_target_properties(TavViewHtml PROPERTIES INSTALL_RPATH "${_tav_module_rpath}")

    # Installed, tavhost looks for modules in the module directory too.
    tav_install_full_dir(_tav_bin_full "${CMAKE_INSTALL_BINDIR}")
    tav_install_full_dir(_tav_mod_full "${TAV_MODULE_INSTALL_DIR}")
    file(RELATIVE_PATH _tav_bin_to_modules "${_tav_bin_full}" "${_tav_mod_full}")
    set_property(TARGET TavHostCore APPEND PROPERTY
        COMPILE_DEFINITIONS TAVHOST_MODULE_DIR="${_tav_bin_to_modules}")
    set_property(TARGET tavhost APPEND PROPERTY
        COMPILE_DEFINITIONS TAVHOST_VERSION="${PROJECT_VERSION}")

    install(TARGETS tavhost RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT demo)
    install(TARGETS TavClient_x64 TavMdx_x64
        LIBRARY DESTINATION "${TAV_DEMO_LIB_DIR}" COMPONENT demo)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/
        DESTINATION "${TAV_DEMO_INCLUDE_DIR}" COMPONENT demo
        FILES_MATCHING PATTERN "*.h")
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/server/
        DESTINATION "${TAV_DEMO_DATA_DIR}/server" COMPONENT demo
        PATTERN "*.py" EXCLUDE)

    configure_package_config_file(
        ${CMAKE_CURRENT_LIST_DIR}/TavViewHtmlHost.cmake.in
        ${PROJECT_BINARY_DIR}/package/TavViewHtmlHost.cmake
        INSTALL_DESTINATION "${TAV_CMAKE_INSTALL_DIR}"
        PATH_VARS TAV_DEMO_INCLUDE_DIR TAV_DEMO_LIB_DIR)
    install(FILES ${PROJECT_BINARY_DIR}/package/TavViewHtmlHost.cmake
        DESTINATION "${TAV_CMAKE_INSTALL_DIR}" COMPONENT demo)
endif()
