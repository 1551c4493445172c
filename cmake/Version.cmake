# The program's version lives in project() of the top CMakeLists.txt alone. Everything that shows
# or records it is generated from there: BrindlecastVersion.h (the About box, the command line,
# the Windows version resource), the man page, the AppStream data, the package and archive names.
set(BRINDLECAST_VERSION ${PROJECT_VERSION})
set(BRINDLECAST_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(BRINDLECAST_VERSION_MINOR 0${PROJECT_VERSION_MINOR})
set(BRINDLECAST_VERSION_PATCH 0${PROJECT_VERSION_PATCH})
math(EXPR BRINDLECAST_VERSION_MINOR "${BRINDLECAST_VERSION_MINOR}")
math(EXPR BRINDLECAST_VERSION_PATCH "${BRINDLECAST_VERSION_PATCH}")

# The Debian changelog keeps its own entries, but its newest one must be this version (a Debian
# revision after a hyphen aside): a package whose changelog names another version is refused.
set(changelog ${CMAKE_SOURCE_DIR}/resources/linux/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^brindlecast \\(([^)-]+)(-[^)]*)?\\) ")
  message(FATAL_ERROR "${changelog}: the first line is not an entry (\"brindlecast (VERSION) ...\")")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL BRINDLECAST_VERSION)
  message(FATAL_ERROR "${changelog}: the newest entry is version ${CMAKE_MATCH_1}, the project is "
                      "${BRINDLECAST_VERSION}: add an entry for ${BRINDLECAST_VERSION} at the top")
endif()

set(version_dir ${CMAKE_BINARY_DIR}/generated/version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/BrindlecastVersion.h.in ${version_dir}/BrindlecastVersion.h @ONLY)
add_library(brindlecast_version INTERFACE)
target_include_directories(brindlecast_version INTERFACE ${version_dir})
