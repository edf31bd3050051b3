# Where a public road of the toolkit costs the operator seconds, the module
# takes a private one: a class or field that only the toolkit's private
# headers declare, and these change between toolkit versions without notice.
# Each such use is one source file, compiled with the private headers only
# when the toolkit is a version listed for it (checked here at configure
# time, and again against the running toolkit by the source, with the
# version defined for it); otherwise the source keeps the public road.
#
# tav_private_toolkit(<result variable>
#     TITLE <what the status line names>
#     OPTION <option> OPTION_DOC <its description>
#     MODULE <Gui|Widgets|PrintSupport> HEADER <private/....h>
#     [DEPENDS <further modules whose private headers the source includes>])
# makes the option (ON by default), the cache list <option>_VERSIONS of
# checked versions (5.15.8), and sets <result variable> ON or OFF.
# tav_private_toolkit_source(<result variable> <source> <define> <modules>)
# then compiles the source with the private include directories of those
# modules and <define>="<version>" where the result is ON. Source
# properties are seen by the targets of the directory that sets them: call
# it where the module's target is made.
function(tav_private_toolkit result)
    cmake_parse_arguments(_p "" "TITLE;OPTION;OPTION_DOC;MODULE;HEADER" "" ${ARGN})
    option(${_p_OPTION} "${_p_OPTION_DOC}" ON)
    set(${_p_OPTION}_VERSIONS "5.15.8" CACHE STRING
        "Toolkit versions whose private declarations for ${_p_TITLE} the module has been checked against")
    set(_on OFF)
    set(_version "${Qt5${_p_MODULE}_VERSION}")
    if(${_p_OPTION})
        set(_header "")
        foreach(_dir ${Qt5${_p_MODULE}_PRIVATE_INCLUDE_DIRS})
            if(EXISTS "${_dir}/${_p_HEADER}")
                set(_header "${_dir}/${_p_HEADER}")
            endif()
        endforeach()
        if(NOT _version IN_LIST ${_p_OPTION}_VERSIONS)
            message(STATUS "${_p_TITLE}: off (toolkit ${_version} is not one of ${${_p_OPTION}_VERSIONS})")
        elseif(NOT _header)
            message(STATUS "${_p_TITLE}: off (no private headers for toolkit ${_version}; Debian: qtbase5-private-dev)")
        else()
            set(_on ON)
            message(STATUS "${_p_TITLE}: on (toolkit ${_version})")
        endif()
    endif()
    set(${result} ${_on} PARENT_SCOPE)
    set(${result}_MODULE ${_p_MODULE} PARENT_SCOPE)
endfunction()

function(tav_private_toolkit_source result source define)
    if(${result})
        get_filename_component(_path "${source}" ABSOLUTE)
        set(_dirs "")
        foreach(_module ${ARGN})
            list(APPEND _dirs ${Qt5${_module}_PRIVATE_INCLUDE_DIRS})
        endforeach()
        set_property(SOURCE "${_path}" APPEND PROPERTY INCLUDE_DIRECTORIES ${_dirs})
        set_property(SOURCE "${_path}" APPEND PROPERTY
            COMPILE_DEFINITIONS ${define}="${Qt5${${result}_MODULE}_VERSION}")
    endif()
endfunction()

# The worker lays a report out at the view's width; attaching it to the view
# asks for the same layout again, which only a subclass of the toolkit's
# document layout can skip (preparation/CTavKeptLayout). Otherwise the view
# lays the document out on attach.
tav_private_toolkit(TAV_KEPT_LAYOUT TITLE "Kept text layout"
    OPTION TAV_PRIVATE_TEXT_LAYOUT
    OPTION_DOC "Keep the worker's text layout on attach (toolkit private headers, listed versions only)"
    MODULE Gui HEADER private/qtextdocumentlayout_p.h)

# The print preview's pages are recorded on a worker; the toolkit's preview
# takes its pages only from what its own printer records on the GUI thread.
# The module hands the recorded pages to the preview's printer through its
# private declaration (printing/CTavPrintPages); otherwise they are played
# on the preview's printer.
tav_private_toolkit(TAV_PREVIEW_PAGES TITLE "Preview pages handed over"
    OPTION TAV_PRIVATE_PREVIEW_PAGES
    OPTION_DOC "Hand recorded pages to the print preview (toolkit private headers, listed versions only)"
    MODULE PrintSupport HEADER private/qprinter_p.h)

# A find step that the screen never shows (steps faster than the paints)
# sets the view's cursor alone and leaves the repaint and the scroll to one
# call before the next paint; the text edit offers no public way to set its
# cursor without working them out (view/CTavStepCursor). Otherwise every
# step goes through setTextCursor.
tav_private_toolkit(TAV_STEP_CURSOR TITLE "Find step cursor"
    OPTION TAV_PRIVATE_STEP_CURSOR
    OPTION_DOC "Set the view's cursor alone for unpainted find steps (toolkit private headers, listed versions only)"
    MODULE Widgets HEADER private/qwidgettextcontrol_p_p.h)
