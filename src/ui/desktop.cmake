# The desktop program `korvex` (Qt 6 Widgets, SDL2 for the sound device and the joysticks) and
# `korvex-desktop`, its window code as a library that the Qt tests link too.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
find_package(SDL2 CONFIG QUIET)
if(TARGET SDL2::SDL2)
  set(KORVEX_SDL2 SDL2::SDL2)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  set(KORVEX_SDL2 PkgConfig::SDL2)
endif()

add_library(korvex-desktop STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/file_chooser.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/help_dialogs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/key_codes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/main_window.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screen_view.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sdl_devices.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/status_texts.cpp)
set_target_properties(korvex-desktop PROPERTIES AUTOMOC ON)
target_include_directories(korvex-desktop PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(korvex-desktop PUBLIC korvex-machine korvex-messages Qt6::Widgets ${KORVEX_SDL2})
korvex_warnings(korvex-desktop)

add_executable(korvex WIN32 MACOSX_BUNDLE ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(korvex PRIVATE korvex-desktop)
korvex_warnings(korvex)
