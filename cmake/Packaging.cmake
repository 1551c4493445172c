# The Debian package (make package): the program in /usr/libexec/brindlecast with its two shipped
# files in /usr/share/brindlecast, the brindlecast launcher that runs it in a per-user folder,
# a menu entry, icons, AppStream data and a man page.
if(WIN32 OR NOT BRINDLECAST_GUI)
  return()
endif()

set(BRINDLECAST_APP_ID example.brindlecast.Brindlecast)
set(BRINDLECAST_MAINTAINER "The Brindlecast authors <maintainers@brindlecast.example>")
# Install places below the package's prefix, /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(program_dir libexec/brindlecast)
set(shipped_dir share/brindlecast)

set(linux_dir ${CMAKE_SOURCE_DIR}/resources/linux)
set(package_files ${CMAKE_BINARY_DIR}/package-files)

set(BRINDLECAST_PROGRAM ${CPACK_PACKAGING_INSTALL_PREFIX}/${program_dir}/Brindlecast)
set(BRINDLECAST_SHIPPED_DIR ${CPACK_PACKAGING_INSTALL_PREFIX}/${shipped_dir})
set(BRINDLECAST_LAUNCHER ${CPACK_PACKAGING_INSTALL_PREFIX}/bin/brindlecast)
configure_file(${linux_dir}/brindlecast.in ${package_files}/brindlecast @ONLY)
configure_file(${linux_dir}/${BRINDLECAST_APP_ID}.metainfo.xml ${package_files}/${BRINDLECAST_APP_ID}.metainfo.xml
               @ONLY)

# The man page names the project's version.
configure_file(${linux_dir}/brindlecast.1 ${package_files}/brindlecast.1 @ONLY)

# Debian keeps manual pages and changelogs compressed, without time stamps.
find_program(GZIP gzip REQUIRED)
foreach(pair "${package_files}/brindlecast.1;brindlecast.1.gz" "${linux_dir}/changelog;changelog.gz")
  list(GET pair 0 in)
  list(GET pair 1 out)
  add_custom_command(OUTPUT ${package_files}/${out}
    COMMAND ${GZIP} -9nc ${in} > ${package_files}/${out}
    DEPENDS ${in} VERBATIM)
  list(APPEND compressed ${package_files}/${out})
endforeach()
add_custom_target(package_files ALL DEPENDS ${compressed})

# Hardened as Debian builds its own packages: a read-only GOT once the program has started.
target_link_options(Brindlecast PRIVATE LINKER:-z,relro LINKER:-z,now)

install(TARGETS Brindlecast RUNTIME DESTINATION ${program_dir})
# Stripped as Debian's own packages are, without the compiler's notes.
find_program(STRIP_TOOL strip REQUIRED)
install(CODE "execute_process(COMMAND ${STRIP_TOOL} --strip-unneeded --remove-section=.comment --remove-section=.note
                              \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program_dir}/Brindlecast COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${CMAKE_SOURCE_DIR}/resources/Brindlecast_HELP.txt ${CMAKE_SOURCE_DIR}/resources/Brindlecast.ico
        DESTINATION ${shipped_dir})
install(PROGRAMS ${package_files}/brindlecast DESTINATION bin)
install(FILES ${linux_dir}/${BRINDLECAST_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${package_files}/${BRINDLECAST_APP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/brindlecast-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${BRINDLECAST_APP_ID}.png)
endforeach()
install(FILES ${package_files}/brindlecast.1.gz DESTINATION share/man/man1)
install(FILES ${linux_dir}/copyright ${package_files}/changelog.gz DESTINATION share/doc/brindlecast)
install(FILES ${linux_dir}/lintian-overrides DESTINATION share/lintian/overrides RENAME brindlecast)
# The command line's completion.
install(FILES ${CMAKE_SOURCE_DIR}/resources/brindlecast.bash-completion
        DESTINATION share/bash-completion/completions RENAME brindlecast)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindlecast)
set(CPACK_PACKAGE_VERSION ${BRINDLECAST_VERSION})
set(CPACK_PACKAGE_VENDOR "The Brindlecast authors")
set(CPACK_PACKAGE_CONTACT ${BRINDLECAST_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BRINDLECAST_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep named configurations of a game's settings")
# The long description as Debian shows it: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [=[
Brindlecast keeps several named configurations of a game's or voice-chat
program's settings. Each configuration knows where the program keeps its live
settings (a folder, or one file in a folder) and keeps its own saved copy.
.
Back the live settings up, restore a saved copy over them, or import settings
from anywhere; create, rename and delete configurations. Brindlecast finds
where nine known games and voice-chat programs keep their settings, also inside
Wine, Proton, Lutris, Heroic and Bottles prefixes.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.brindlecast.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS xdg-utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
