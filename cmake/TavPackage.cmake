# Debian packages of the install components (scripts/package builds them):
#   libtavviewhtml     component module
#   tavviewhtml-demo   component demo; depends on libtavviewhtml
# dpkg-shlibdeps computes the dependencies on the toolkit's runtime
# packages. The host libraries belong to no Debian package (the host
# provides them, or the demo package its stand-ins); dpkg-shlibdeps finds
# them in the private directories and records nothing for them.

set(TAV_PACKAGE_CONTACT "TavViewHtml developers <tavviewhtml@localhost>" CACHE STRING
    "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavviewhtml)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TAV_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HTML document viewer module of the SCADA operator client")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)

set(CPACK_COMPONENT_MODULE_DISPLAY_NAME "TavViewHtml module")
set(CPACK_COMPONENT_MODULE_DESCRIPTION
    "HTML document viewer module of the SCADA operator client: the module library, the headers of its exported classes, the CMake package and the documentation.")
set(CPACK_DEBIAN_MODULE_PACKAGE_NAME libtavviewhtml)
set(CPACK_DEBIAN_MODULE_PACKAGE_SECTION libs)

if(TAV_EXTERNAL_HOST)
    set(CPACK_COMPONENTS_ALL module)
    set(_tav_private_dirs "")
    foreach(_lib IN LISTS TAV_HOST_LIBRARIES)
        if(IS_ABSOLUTE "${_lib}")
            get_filename_component(_dir "${_lib}" DIRECTORY)
            list(APPEND _tav_private_dirs "${_dir}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES _tav_private_dirs)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${_tav_private_dirs})
else()
    set(CPACK_COMPONENTS_ALL module demo)
    set(CPACK_COMPONENT_DEMO_DISPLAY_NAME "TavViewHtml demo host")
    set(CPACK_COMPONENT_DEMO_DESCRIPTION
        "Demo host tavhost of the TavViewHtml module with its embedded server, the stand-in host libraries and a sample data root.")
    set(CPACK_COMPONENT_DEMO_DEPENDS module)
    set(CPACK_DEBIAN_DEMO_PACKAGE_NAME tavviewhtml-demo)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
endif()

include(CPack)
