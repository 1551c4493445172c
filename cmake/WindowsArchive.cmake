# What a Windows user downloads: Brindlecast-<version>-win64.zip (or -win32.zip), a folder
# Brindlecast/ with the program, the two files its installation check needs beside it and the
# licence; nothing else, since the program links everything else in statically.
if(NOT WIN32 OR NOT BRINDLECAST_GUI)
  return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(archive_bits 64)
else()
  set(archive_bits 32)
endif()
set(BRINDLECAST_ARCHIVE_DIR ${CMAKE_BINARY_DIR} CACHE PATH "Where the windows_archive target writes the archive")
set(archive ${BRINDLECAST_ARCHIVE_DIR}/Brindlecast-${BRINDLECAST_VERSION}-win${archive_bits}.zip)
set(archive_root ${CMAKE_BINARY_DIR}/archive)
set(archive_dir ${archive_root}/Brindlecast)

# The Debian package's copyright file, with Windows line ends so that any editor shows it.
set(licence_source ${CMAKE_SOURCE_DIR}/resources/linux/copyright)
set(licence ${CMAKE_BINARY_DIR}/generated/LICENSE.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${licence_source})
file(READ ${licence_source} licence_text)
string(REPLACE "\n" "\r\n" licence_text "${licence_text}")
file(WRITE ${licence}.new "${licence_text}")
file(COPY_FILE ${licence}.new ${licence} ONLY_IF_DIFFERENT)

find_program(MINGW_OBJDUMP ${BRINDLECAST_MINGW_TRIPLE}-objdump REQUIRED)
find_program(MINGW_STRIP ${BRINDLECAST_MINGW_TRIPLE}-strip REQUIRED)
set(shipped ${CMAKE_SOURCE_DIR}/resources/Brindlecast_HELP.txt ${CMAKE_SOURCE_DIR}/resources/Brindlecast.ico)
add_custom_command(OUTPUT ${archive}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${archive_root}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${archive_dir}
  COMMAND ${MINGW_STRIP} --strip-unneeded -o ${archive_dir}/Brindlecast.exe $<TARGET_FILE:Brindlecast>
  # Refused when the program would need a DLL beside it.
  COMMAND ${CMAKE_SOURCE_DIR}/tools/windows-imports.sh ${MINGW_OBJDUMP} ${archive_dir}/Brindlecast.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${shipped} ${licence} ${archive_dir}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
  # The folder is made by the steps above, so the archive is written from inside it only now.
  COMMAND ${CMAKE_COMMAND} -E chdir ${archive_root} ${CMAKE_COMMAND} -E tar cf ${archive} --format=zip Brindlecast
  DEPENDS Brindlecast ${shipped} ${licence} ${CMAKE_SOURCE_DIR}/tools/windows-imports.sh
  COMMENT "Writing ${archive}" VERBATIM)
add_custom_target(windows_archive DEPENDS ${archive})

# The archive unzipped into a fresh Wine prefix must start and show its window. Only the 64-bit
# one: this machine's kernel runs no 32-bit programs.
if(archive_bits EQUAL 64)
  find_program(XVFB_RUN xvfb-run REQUIRED)
  add_test(NAME windows_archive_start
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24 -nolisten tcp"
                   ${CMAKE_SOURCE_DIR}/tools/windows-archive-test.sh ${archive} ${MINGW_OBJDUMP})
  set_tests_properties(windows_archive_start PROPERTIES LABELS "windows;gui" TIMEOUT 600)
endif()
