# The print preview's pages are recorded on a worker; the toolkit's preview
# takes its pages only from what its own printer records on the GUI thread,
# and playing them there again costs about as much as drawing them. Where the
# toolkit is a checked version, the module hands the recorded pages to the
# preview's printer through its private declaration (checked at configure
# time, and again against the running toolkit); otherwise the pages are
# played on the preview's printer.
option(TAV_PRIVATE_PREVIEW_PAGES "Hand recorded pages to the print preview (toolkit private headers, listed versions only)" ON)
set(TAV_PRIVATE_PREVIEW_PAGES_VERSIONS "5.15.8" CACHE STRING
    "Toolkit versions whose private printer declaration the module has been checked against")

set(TAV_PREVIEW_PAGES OFF)
if(TAV_PRIVATE_PREVIEW_PAGES)
    set(_header "")
    foreach(_dir ${Qt5PrintSupport_PRIVATE_INCLUDE_DIRS})
        if(EXISTS "${_dir}/private/qprinter_p.h")
            set(_header "${_dir}/private/qprinter_p.h")
        endif()
    endforeach()
    if(NOT Qt5PrintSupport_VERSION IN_LIST TAV_PRIVATE_PREVIEW_PAGES_VERSIONS)
        message(STATUS "Preview pages handed over: off (toolkit ${Qt5PrintSupport_VERSION} is not one of ${TAV_PRIVATE_PREVIEW_PAGES_VERSIONS})")
    elseif(NOT _header)
        message(STATUS "Preview pages handed over: off (no private headers for toolkit ${Qt5PrintSupport_VERSION}; Debian: qtbase5-private-dev)")
    else()
        set(TAV_PREVIEW_PAGES ON)
        message(STATUS "Preview pages handed over: on (toolkit ${Qt5PrintSupport_VERSION})")
    endif()
endif()

# tav_use_preview_pages(<source>): compiles the one source that may include
# the private header, with the version it was checked against; call it where
# the module's target is made.
function(tav_use_preview_pages source)
    if(TAV_PREVIEW_PAGES)
        get_filename_component(_path "${source}" ABSOLUTE)
        set_property(SOURCE "${_path}" APPEND PROPERTY INCLUDE_DIRECTORIES
            ${Qt5PrintSupport_PRIVATE_INCLUDE_DIRS} ${Qt5Gui_PRIVATE_INCLUDE_DIRS} ${Qt5Core_PRIVATE_INCLUDE_DIRS})
        set_property(SOURCE "${_path}" APPEND PROPERTY
            COMPILE_DEFINITIONS TAV_PREVIEW_PAGES_QT_VERSION="${Qt5PrintSupport_VERSION}")
    endif()
endfunction()
