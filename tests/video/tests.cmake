# The headless program is run by the video tests (cli_test.cpp).
add_dependencies(korvex-tests-video korvex-cli)
# The character set tool is run on a CRLF copy of the character set (render_test.cpp).
if(TARGET korvex-charset-tool)
  add_dependencies(korvex-tests-video korvex-charset-tool)
  target_compile_definitions(korvex-tests-video PRIVATE
    KORVEX_CHARSET_TOOL="$<TARGET_FILE:korvex-charset-tool>")
endif()
