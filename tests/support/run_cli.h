// Runs the headless program built beside the tests, for the end-to-end tests.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#ifdef __unix__
#include <sys/wait.h>

namespace korvex::testing {

struct CliRun {
    int status; // exit status, -1 when it did not exit normally
    std::string output;
};

// `redirection` says which streams reach `output`: " 2>&1" both, " 2>/dev/null" standard output
// alone, " 2>&1 >/dev/null" standard error alone.
inline CliRun runCli(const std::string& arguments, const char* redirection = " 2>&1") {
    const std::string command =
        std::string(KORVEX_BINARY_DIR) + "/src/cli/korvex-cli " + arguments + redirection;
    CliRun run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace korvex::testing
#endif
