# The message table, message-box logic, file kinds, help and licence texts and the version:
# plain C++ shared by the desktop and the headless programs.
set(KORVEX_UI_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KORVEX_UI_GENERATED})

# The version is the build date; the header is checked at every build.
add_custom_target(korvex-build-date
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${KORVEX_UI_GENERATED}/korvex_build_date.h
          -P ${CMAKE_CURRENT_SOURCE_DIR}/build_date.cmake
  BYPRODUCTS ${KORVEX_UI_GENERATED}/korvex_build_date.h
  COMMENT "Build date"
  VERBATIM)

# The help texts and the licence become char arrays in the library.
set(korvex_embedded_texts
  helpFrench ${CMAKE_SOURCE_DIR}/src/resources/help_fr.txt
  helpEnglish ${CMAKE_SOURCE_DIR}/src/resources/help_en.txt
  licence ${CMAKE_SOURCE_DIR}/LICENSE)
set(korvex_embedded_sources)
while(korvex_embedded_texts)
  list(POP_FRONT korvex_embedded_texts symbol input)
  set(output ${KORVEX_UI_GENERATED}/embedded_${symbol}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/embed_text.cmake
    DEPENDS ${input} ${CMAKE_CURRENT_SOURCE_DIR}/embed_text.cmake
    COMMENT "Embedding ${input}"
    VERBATIM)
  list(APPEND korvex_embedded_sources ${output})
endwhile()

# What the dialogs decide lives in files named *_rules.cpp: plain C++ that tests call without a
# window.
file(GLOB korvex_dialog_rules CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_rules.cpp)
add_library(korvex-messages STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/messages.cpp
  ${korvex_dialog_rules}
  ${CMAKE_CURRENT_SOURCE_DIR}/file_kinds.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/firmware_texts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/help.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/version.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/status_texts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/write_back.cpp
  ${korvex_embedded_sources})
add_dependencies(korvex-messages korvex-build-date)
target_include_directories(korvex-messages PUBLIC ${CMAKE_SOURCE_DIR}/src PRIVATE ${KORVEX_UI_GENERATED})
target_link_libraries(korvex-messages PUBLIC korvex-machine)
if(MSVC)
  target_compile_options(korvex-messages PRIVATE /utf-8) # the texts are UTF-8 literals
endif()
korvex_warnings(korvex-messages)
