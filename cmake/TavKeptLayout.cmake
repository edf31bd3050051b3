# The worker lays a report out at the view's width; attaching it to the view
# asks for the same layout again, which only a subclass of the toolkit's
# document layout can skip. That class is declared in the toolkit's private
# headers, which change between toolkit versions without notice, so it is
# used only with a toolkit whose exact version is listed here (checked at
# configure time, and again against the running toolkit). Otherwise the
# module keeps the public road: the view lays the document out on attach.
option(TAV_PRIVATE_TEXT_LAYOUT "Keep the worker's text layout on attach (toolkit private headers, listed versions only)" ON)
set(TAV_PRIVATE_TEXT_LAYOUT_VERSIONS "5.15.8" CACHE STRING
    "Toolkit versions whose private document layout the module has been checked against")

set(TAV_KEPT_LAYOUT OFF)
if(TAV_PRIVATE_TEXT_LAYOUT)
    set(_header "")
    foreach(_dir ${Qt5Gui_PRIVATE_INCLUDE_DIRS})
        if(EXISTS "${_dir}/private/qtextdocumentlayout_p.h")
            set(_header "${_dir}/private/qtextdocumentlayout_p.h")
        endif()
    endforeach()
    if(NOT Qt5Gui_VERSION IN_LIST TAV_PRIVATE_TEXT_LAYOUT_VERSIONS)
        message(STATUS "Kept text layout: off (toolkit ${Qt5Gui_VERSION} is not one of ${TAV_PRIVATE_TEXT_LAYOUT_VERSIONS})")
    elseif(NOT _header)
        message(STATUS "Kept text layout: off (no private headers for toolkit ${Qt5Gui_VERSION}; Debian: qtbase5-private-dev)")
    else()
        set(TAV_KEPT_LAYOUT ON)
        message(STATUS "Kept text layout: on (toolkit ${Qt5Gui_VERSION})")
    endif()
endif()

# tav_use_kept_layout(<source>): compiles the one source that may include
# the private header, with the version it was checked against. Source
# properties are seen by the targets of the directory that sets them: call
# it where the module's target is made.
function(tav_use_kept_layout source)
    if(TAV_KEPT_LAYOUT)
        get_filename_component(_path "${source}" ABSOLUTE)
        set_property(SOURCE "${_path}" APPEND PROPERTY INCLUDE_DIRECTORIES ${Qt5Gui_PRIVATE_INCLUDE_DIRS})
        set_property(SOURCE "${_path}" APPEND PROPERTY
            COMPILE_DEFINITIONS TAV_KEPT_LAYOUT_QT_VERSION="${Qt5Gui_VERSION}")
    endif()
endfunction()
