# Small helpers shared by every folder's CMakeLists.

# brindlecast_unit_test(NAME SOURCES... LIBS ...): a GoogleTest executable that needs no display.
function(brindlecast_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS unit)
endfunction()

# brindlecast_gui_test(NAME SOURCES... LIBS ... [SCREEN WxHxD]): a GoogleTest executable with a real
# wx application, run under its own Xvfb server (1280x1024 unless SCREEN says otherwise).
function(brindlecast_gui_test name)
  # The Windows build's window is checked by tools/windows-smoke-test.sh under Wine and Xvfb.
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(T "" "SCREEN" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SCREEN)
    set(T_SCREEN 1280x1024x24)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gui_test_main test_support wx GTest::gtest)
  add_test(NAME ${name}
           COMMAND ${XVFB_RUN} -a -s "-screen 0 ${T_SCREEN} -nolisten tcp" $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT 600)
endfunction()

# brindlecast_screen_reader_test(NAME SCRIPT): SCRIPT reads the real program over AT-SPI as a screen
# reader does, on an accessibility bus of its own (tests/support/screen_reader_session.sh), under Xvfb.
function(brindlecast_screen_reader_test name script)
  add_test(NAME ${name}
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24 -nolisten tcp"
                   ${CMAKE_SOURCE_DIR}/tests/support/screen_reader_session.sh $<TARGET_FILE:brindlecast_with_test_lock>
                   ${CMAKE_SOURCE_DIR}/resources/Brindlecast_HELP.txt ${CMAKE_SOURCE_DIR}/resources/Brindlecast.ico
                   ${script})
  set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT 300)
endfunction()

# brindlecast_embed(TARGET VAR FILE): compiles FILE's bytes into TARGET as
# `extern const unsigned char VAR[]; extern const std::size_t VAR_size;`
function(brindlecast_embed target var file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${var}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DVAR=${var} -P ${CMAKE_SOURCE_DIR}/cmake/Embed.cmake
    DEPENDS ${file} ${CMAKE_SOURCE_DIR}/cmake/Embed.cmake VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
