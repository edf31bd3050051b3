# A find step that the screen never shows (steps faster than the paints)
# sets the view's cursor alone and leaves the repaint and the scroll to one
# call before the next paint; the toolkit's text edit offers no public way
# to set its cursor without working them out. Where the toolkit is a
# checked version, the module sets it through the text control's private
# declaration (checked at configure time, and again against the running
# toolkit); otherwise every step goes through setTextCursor.
option(TAV_PRIVATE_STEP_CURSOR "Set the view's cursor alone for unpainted find steps (toolkit private headers, listed versions only)" ON)
set(TAV_PRIVATE_STEP_CURSOR_VERSIONS "5.15.8" CACHE STRING
    "Toolkit versions whose private text control declaration the module has been checked against")

set(TAV_STEP_CURSOR OFF)
if(TAV_PRIVATE_STEP_CURSOR)
    set(_header "")
    foreach(_dir ${Qt5Widgets_PRIVATE_INCLUDE_DIRS})
        if(EXISTS "${_dir}/private/qwidgettextcontrol_p_p.h")
            set(_header "${_dir}/private/qwidgettextcontrol_p_p.h")
        endif()
    endforeach()
    if(NOT Qt5Widgets_VERSION IN_LIST TAV_PRIVATE_STEP_CURSOR_VERSIONS)
        message(STATUS "Find step cursor: off (toolkit ${Qt5Widgets_VERSION} is not one of ${TAV_PRIVATE_STEP_CURSOR_VERSIONS})")
    elseif(NOT _header)
        message(STATUS "Find step cursor: off (no private headers for toolkit ${Qt5Widgets_VERSION}; Debian: qtbase5-private-dev)")
    else()
        set(TAV_STEP_CURSOR ON)
        message(STATUS "Find step cursor: on (toolkit ${Qt5Widgets_VERSION})")
    endif()
endif()

# tav_use_step_cursor(<source>): compiles the one source that may include
# the private header, with the version it was checked against; call it where
# the module's target is made.
function(tav_use_step_cursor source)
    if(TAV_STEP_CURSOR)
        get_filename_component(_path "${source}" ABSOLUTE)
        set_property(SOURCE "${_path}" APPEND PROPERTY INCLUDE_DIRECTORIES
            ${Qt5Widgets_PRIVATE_INCLUDE_DIRS} ${Qt5Gui_PRIVATE_INCLUDE_DIRS} ${Qt5Core_PRIVATE_INCLUDE_DIRS})
        set_property(SOURCE "${_path}" APPEND PROPERTY
            COMPILE_DEFINITIONS TAV_STEP_CURSOR_QT_VERSION="${Qt5Widgets_VERSION}")
    endif()
endfunction()
