# Read into wxWidgets' own CMake run by tools/build-wx-msw.sh (CMAKE_PROJECT_wxWidgets_INCLUDE).
# wx is compiled as a unity build there, several sources to a unit; the sources named here define
# file-local names that another source of the same library defines too, or take back or change
# a name for the sources after them (#undef, a macro), so each of them is compiled on its own.
# Found by building; the list may not be complete yet (BRINDLECAST_WX_UNITY=1 is not the default).
set(BRINDLECAST_WX_UNITY_SKIP
  src/common/datetimefmt.cpp   # DAYS_PER_WEEK and others, as datetime.cpp has them
  src/generic/srchctlg.cpp     # MARGIN
  src/common/strconv.cpp       # ends with #undef wxConvUTF8 and the other converters
  src/msw/graphicsd2d.cpp      # #undef GetHwnd
  src/msw/taskbarbutton.cpp    # a HIMAGELIST of its own
  src/common/gifdecod.cpp      # a GetFrame(n) macro, which breaks wxMenuBar's GetFrame() after it
  # <initguid.h>: every GUID the sources after them declare would be defined there once more,
  # and the program's link would find them twice (beside mingw's libuuid)
  src/msw/stdpaths.cpp
  src/msw/textentry.cpp
  src/msw/textctrl.cpp
  src/msw/dirdlg.cpp
  src/msw/ole/droptgt.cpp
  src/msw/choice.cpp           # EP_EDITTEXT as a macro, which breaks <vsstyle.h> after it
  src/msw/filedlg.cpp          # gs_rectDialog, as colordlg.cpp has it
)

function(brindlecast_wx_unity_skips)
  foreach(target IN ITEMS wxbase wxcore wxadv)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      foreach(skip IN LISTS BRINDLECAST_WX_UNITY_SKIP)
        if(source MATCHES "/${skip}$")
          set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# The libraries exist only once wx's whole tree has been read.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brindlecast_wx_unity_skips)
