# ZEXDOC, the documented-flags Z80 instruction exerciser, run on our core through the CP/M harness.
# About 47 billion T-states: too slow for the sanitizer build.
if(NOT KORVEX_SANITIZE AND EXISTS "${KORVEX_SHARED_DIR}/z80/zexdoc.com")
  add_test(NAME zexdoc COMMAND korvex-cpm "${KORVEX_SHARED_DIR}/z80/zexdoc.com")
  set_tests_properties(zexdoc PROPERTIES
    LABELS slow
    TIMEOUT 1800
    PASS_REGULAR_EXPRESSION "Tests complete"
    FAIL_REGULAR_EXPRESSION "ERROR")
endif()
