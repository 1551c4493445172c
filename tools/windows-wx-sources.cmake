# Read into wxWidgets' own CMake run by tools/build-wx-msw.sh (CMAKE_PROJECT_wxWidgets_INCLUDE).
#
# The program links only part of wxbase and wxcore: a static library gives the linker only the
# objects it needs. BRINDLECAST_WX_SOURCES names a file listing those sources (one path under
# wx's source folder a line, tools/windows-wx-sources.txt, made by tools/update-wx-msw-sources.sh
# from the program's linker maps); the libraries are then built from them alone. Left empty,
# every source is built. A listed source that wx does not build stops the configure: the list
# is from another wx version, and a library quietly missing part of it would only fail at the
# program's link.
#
# Either way the full list of compiled sources is written to
# ${CMAKE_BINARY_DIR}/brindlecast-wx-all-sources.txt, which the list is made from.
set(BRINDLECAST_WX_SOURCES "" CACHE FILEPATH "Build wxbase and wxcore from only the sources listed here")
option(BRINDLECAST_WX_UNITY "Compile wx as a unity build" OFF)

function(brindlecast_wx_select_sources)
  set(wanted "")
  if(BRINDLECAST_WX_SOURCES)
    file(STRINGS "${BRINDLECAST_WX_SOURCES}" wanted REGEX "^[^#]")
    list(TRANSFORM wanted STRIP)
  endif()
  set(all "")
  set(found "")
  foreach(target IN ITEMS wxbase wxcore)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "wx has no target ${target}")
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(target_dir ${target} SOURCE_DIR)
    set(kept "")
    foreach(source IN LISTS sources)
      get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${target_dir}")
      file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${absolute}")
      if(NOT relative MATCHES "\\.(c|cpp|cxx)$")
        list(APPEND kept "${source}")   # headers and the like, compiled by no rule
        continue()
      endif()
      list(APPEND all "${target} ${relative}")
      list(FIND wanted "${relative}" index)   # (wx's CMake is too old a policy for IN_LIST)
      if(NOT BRINDLECAST_WX_SOURCES OR index GREATER -1)
        list(APPEND kept "${source}")
        list(APPEND found "${relative}")
      endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES "${kept}")
  endforeach()
  list(JOIN all "\n" text)
  file(WRITE "${CMAKE_BINARY_DIR}/brindlecast-wx-all-sources.txt" "${text}\n")
  set(missing "${wanted}")
  list(REMOVE_ITEM missing ${found})
  if(missing)
    list(JOIN missing "\n  " missing_text)
    message(FATAL_ERROR "${BRINDLECAST_WX_SOURCES} lists sources this wx does not build:\n  "
                        "${missing_text}\nMake the list again: tools/update-wx-msw-sources.sh")
  endif()
  if(BRINDLECAST_WX_SOURCES)
    list(LENGTH found count)
    message(STATUS "wxbase and wxcore from ${count} listed sources")
  endif()
endfunction()

# The libraries exist only once wx's whole tree has been read.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brindlecast_wx_select_sources)

if(BRINDLECAST_WX_UNITY)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-wx-unity.cmake)
endif()
