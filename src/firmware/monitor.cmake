# The resident monitor: Z80 assembly in monitor.asm, assembled by pasmo into the 16 KB image
# that stands in for a BASIC ROM the user did not supply. The source pads itself to 0x4000 and
# checks its fixed addresses; embed.cmake checks the size once more.
find_program(KORVEX_PASMO pasmo)
if(NOT KORVEX_PASMO)
  message(FATAL_ERROR "pasmo, the Z80 assembler that builds the KORVEX monitor, was not found. "
                      "Install it with scripts/install-deps.sh (Debian package pasmo).")
endif()

set(monitor_source ${CMAKE_CURRENT_SOURCE_DIR}/monitor.asm)
set(monitor_binary ${CMAKE_CURRENT_BINARY_DIR}/monitor.bin)
set(monitor_symbols ${CMAKE_CURRENT_BINARY_DIR}/monitor.sym)
add_custom_command(OUTPUT ${monitor_binary} ${monitor_symbols}
  COMMAND ${CMAKE_COMMAND} -E remove -f ${monitor_binary}
  COMMAND ${KORVEX_PASMO} --alocal --bin ${monitor_source} ${monitor_binary} ${monitor_symbols}
  DEPENDS ${monitor_source}
  COMMENT "Assembling the KORVEX monitor"
  VERBATIM)
korvex_embed(${monitor_binary} builtinMonitor 16384 ${monitor_source})
