# wxWidgets for the Windows build: the static wxMSW that tools/build-wx-msw.sh cross-builds from
# Debian's source package; its prefix is given in CMAKE_FIND_ROOT_PATH (make windows does that).
set(wxWidgets_USE_STATIC ON)
find_package(wxWidgets 3.2 CONFIG REQUIRED COMPONENTS core base)
add_library(wx INTERFACE)
target_link_libraries(wx INTERFACE wx::core wx::base)
