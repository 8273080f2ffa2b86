// korvex-cli end to end: exit status, messages, and the files it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_cli.h"
#include "support/temp_dir.h"

#ifdef __unix__

namespace korvex {
namespace {

namespace fs = std::filesystem;

using testing::CliRun;
using testing::runCli;

// Each test has a folder of its own: CTest runs them in parallel processes.
class Cli : public ::testing::Test {
  protected:
    // Only forms a path and creates nothing: the tests below count on names such as none.rom, and
    // on the folder "no", staying absent.
    std::string file(const std::string& name) const { return dir.file(name); }
    testing::TempDir dir;
};

// The words are looked for anywhere in the output, so the help text can be reordered or reworded
// as long as each name remains.
TEST_F(Cli, HelpListsOptionsAndActions) {
    const CliRun run = runCli("--help");
    EXPECT_EQ(run.status, 0);
    for (const char* word :
         {"--basic", "--rom-choice", "--firmware", "--charset", "--disk-rom", "--ram", "--frequency",
          "--sd-interface", "--frames", "--hard-reset", "--reset", "--screen-text", "--screenshot"})
        EXPECT_NE(run.output.find(word), std::string::npos) << word;
}

// Status 2 is for a command line that is refused, status 1 for a well-formed one whose work fails.
// 399 lies just under 400, which the last test runs with; the last case here puts --ram after the
// --frames action.
TEST_F(Cli, UsageErrorsExitWith2) {
    for (const char* arguments : {"--bogus", "--frames", "--frames x", "--frequency 399", "--frequency 40001",
                                  "--ram 64", "--rom-choice 2.0", "--frames 1 --ram 32"}) {
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.output.find("korvex-cli:"), std::string::npos) << arguments;
    }
}

TEST_F(Cli, FailuresExitWith1AndSayWhy) {
    // The unnamed stream closes at the end of the statement, so the 9 characters are on disk
    // before the program starts; they are the 9 in "9/16384".
    std::ofstream(file("short.rom")) << "too short";
    const CliRun wrongSize = runCli("--basic " + file("short.rom") + " --frames 1");
    EXPECT_EQ(wrongSize.status, 1);
    EXPECT_NE(wrongSize.output.find("short.rom (9/16384): is not of the right size"), std::string::npos)
        << wrongSize.output;
    const CliRun missingCharset = runCli("--charset " + file("none.rom") + " --frames 1");
    EXPECT_EQ(missingCharset.status, 1);
    EXPECT_NE(missingCharset.output.find("none.rom"), std::string::npos);
    const CliRun unwritable = runCli("--screenshot " + file("no/such/folder/x.bmp"));
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.output.find("cannot write the screenshot"), std::string::npos);
    // The failed screenshot must not leave part of the missing path behind.
    EXPECT_FALSE(fs::exists(file("no")));
}

TEST_F(Cli, MediaAndUntilActions) {
    struct Case {
        std::string arguments;
        int status;
        const char* says; // in the output, or nullptr
    };
    // The rows run in order in one folder, and new.k7 does not exist until the third. The two
    // "never shown" rows give --timeout after and before --until: both orders must set the limit.
    const Case cases[] = {
        {"--tape " + file("none.k7"), 1, "none.k7 was not found"},
        {"--sd " + file("none.sd"), 1, "none.sd was not found"},
        {"--tape-rw " + file("new.k7") + " --eject", 0, nullptr},
        {"--until KORVEX --timeout 300", 0, nullptr},
        {"--until \"never shown\" --timeout 5", 1, "did not appear within 5 frames"},
        {"--timeout 7 --until \"never shown\"", 1, "within 7 frames"},
        {"--until x --timeout -1", 2, "--timeout"},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        // A null `says` must not reach find(), which needs a real string.
        if (c.says) {
            EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
        }
    }
    EXPECT_TRUE(fs::exists(file("new.k7"))); // a new name gives an empty tape
    EXPECT_EQ(fs::file_size(file("new.k7")), 0u);
}

TEST_F(Cli, RunsActionsInOrder) {
    // A user character set replaces ours: all lines lit.
    {
        // The inner block closes the stream, so all 8192 bytes are written before the program
        // reads them.
        std::ofstream charset(file("charset.rom"), std::ios::binary);
        const std::string bytes(8192, '\xFF');
        charset.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const CliRun run = runCli("--charset " + file("charset.rom") +
                              " --frequency 400 --frames 2 --screen-text --reset "
                              "--hard-reset --frames 1 --screenshot " +
                              file("shot.bmp"));
    EXPECT_EQ(run.status, 0) << run.output;
    // file_size throws when the file is absent, so a missing screenshot fails the test too.
    EXPECT_EQ(fs::file_size(file("shot.bmp")), 362934u);
}

} // namespace
} // namespace korvex
#endif
