# The program itself and its staged folder.
set(shipped_help ${CMAKE_SOURCE_DIR}/resources/Brindlecast_HELP.txt)
set(shipped_icon ${CMAKE_SOURCE_DIR}/resources/Brindlecast.ico)
set(checksums ${CMAKE_CURRENT_BINARY_DIR}/generated/InstalledChecksums.h)
add_custom_command(OUTPUT ${checksums}
  COMMAND ${BRINDLECAST_CHECKSUM_TOOL} ${checksums} kHelpFileChecksum ${shipped_help} kIconFileChecksum ${shipped_icon}
  DEPENDS ${BRINDLECAST_CHECKSUM_TOOL} ${shipped_help} ${shipped_icon}
  COMMENT "Fixing the checksums of the shipped help and icon files")

add_library(brindlecast_app STATIC BrindlecastApp.cpp StartupTiming.cpp ${checksums})
target_include_directories(brindlecast_app PUBLIC ${CMAKE_SOURCE_DIR} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(brindlecast_app PUBLIC brindlecast_startup brindlecast_window brindlecast_platform wx)

# On Windows a GUI-subsystem program (no console window) with its icon and manifest.
add_executable(Brindlecast WIN32 main.cpp)
target_link_libraries(Brindlecast PRIVATE brindlecast_app brindlecast_cli brindlecast_version)
if(WIN32)
  enable_language(RC)
  target_sources(Brindlecast PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/Brindlecast.rc)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/Brindlecast.rc PROPERTIES
    OBJECT_DEPENDS "${shipped_icon};${CMAKE_CURRENT_SOURCE_DIR}/Brindlecast.manifest")
  target_include_directories(Brindlecast PRIVATE ${CMAKE_SOURCE_DIR}/resources ${CMAKE_CURRENT_SOURCE_DIR})
endif()

# build/Brindlecast/: the executable with the two files it checks beside it; it is also the
# folder the program works in.
set(stage_dir ${CMAKE_BINARY_DIR}/Brindlecast)
add_custom_target(stage ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Brindlecast> ${stage_dir}/$<TARGET_FILE_NAME:Brindlecast>
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${shipped_help} ${stage_dir}/Brindlecast_HELP.txt
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${shipped_icon} ${stage_dir}/Brindlecast.ico
  DEPENDS Brindlecast ${shipped_help} ${shipped_icon}
  COMMENT "Staging ${stage_dir}")
