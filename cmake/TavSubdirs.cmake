# Adds every direct subdirectory that has a CMakeLists.txt, in name order,
# so that each part of a suite owns its own directory.
function(tav_add_subdirs)
    file(GLOB _entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _entries)
    foreach(_e ${_entries})
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_e} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_e}/CMakeLists.txt)
            add_subdirectory(${_e})
        endif()
    endforeach()
endfunction()
