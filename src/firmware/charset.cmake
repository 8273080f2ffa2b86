# Our character generator: text art in charset.txt, turned into the 8 KB image by a host tool.
add_executable(korvex-charset-tool ${CMAKE_CURRENT_SOURCE_DIR}/charset_tool.cpp)
korvex_warnings(korvex-charset-tool)

set(charset_image ${CMAKE_CURRENT_BINARY_DIR}/charset.bin)
add_custom_command(OUTPUT ${charset_image}
  COMMAND korvex-charset-tool ${CMAKE_CURRENT_SOURCE_DIR}/charset.txt ${charset_image}
  DEPENDS korvex-charset-tool ${CMAKE_CURRENT_SOURCE_DIR}/charset.txt
  VERBATIM)
korvex_embed(${charset_image} builtinCharacterSet 8192 ${CMAKE_CURRENT_SOURCE_DIR}/charset.txt)
