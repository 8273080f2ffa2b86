# The monitor's tests: the GoogleTest program korvex-tests-firmware (the golden-picture helper of
# the video tests is compiled into it) and end-to-end runs of the headless program.
if(TARGET korvex-tests-firmware)
  target_sources(korvex-tests-firmware PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../video/golden.cpp)
endif()

if(TARGET korvex-cli)
  file(GLOB monitor_cli_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cli_*.sh)
  foreach(script ${monitor_cli_tests})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME firmware.${name} COMMAND bash ${script} $<TARGET_FILE:korvex-cli>)
    set_tests_properties(firmware.${name} PROPERTIES TIMEOUT 120 LABELS firmware)
  endforeach()
endif()
