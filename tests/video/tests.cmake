# The headless program is run by the video tests (cli_test.cpp).
add_dependencies(korvex-tests-video korvex-cli)
