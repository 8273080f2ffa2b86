// The debugger's actions of korvex-cli on small Z80 programs. Each run starts with the stack put in
// RAM and a jump to the program, patched into the ROM at 0x0000 where the processor starts.
#include <gtest/gtest.h>

#include <string>

#include "support/run_cli.h"

#ifdef __unix__

namespace korvex {
namespace {

// Standard output, or standard error alone.
testing::CliRun runCli(const std::string& arguments, bool errors = false) {
    return testing::runCli(arguments, errors ? " 2>&1 >/dev/null" : " 2>/dev/null");
}

// 0x0000: LD SP,8000h; JP 4000h.  0x4000: CALL 4010h; JR -02h.  0x4010: LD A,42h; RET.
const std::string program = "--poke 0 31 00 80 c3 00 40 --poke 4000 cd 10 40 18 fe --poke 4010 3e 42 c9 ";

TEST(CliDebugger, BreakpointReachedOrNot) {
    testing::CliRun run = runCli(program + "--break 4003 --registers");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("PC=4003 SP=8000"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" AF=42"), std::string::npos) << run.output;

    // The loop never leaves 0x4003: not reached within the bound, and the run stops there.
    run = runCli(program + "--break 4010 --break 4003 --break 5000 --timeout 2 --registers");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    run = runCli(program + "--break 5000 --timeout 2", true);
    EXPECT_NE(run.output.find("korvex-cli: PC did not reach 5000 within 2 frames"), std::string::npos)
        << run.output;
}

TEST(CliDebugger, StepsAndStepOverACall) {
    // Three steps: to the program, then into the subroutine. A breakpoint after the CALL steps
    // over it; a step on the loop stays there. R is what LD A,R would read: 8 on, and 2 for the
    // wait states of its two opcode fetches.
    const testing::CliRun run =
        runCli(program + "--step 3 --registers --break 4003 --registers --step 1 --registers");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "PC=4010 SP=7ffe IY=0000 IX=0000 IFF=00 AF=0000 BC=0000 DE=0000 HL=0000 I=00 "
                          "A'F'=0000 B'C'=0000 D'E'=0000 H'L'=0000 R=0a\n"
                          "PC=4003 SP=8000 IY=0000 IX=0000 IFF=00 AF=4200 BC=0000 DE=0000 HL=0000 I=00 "
                          "A'F'=0000 B'C'=0000 D'E'=0000 H'L'=0000 R=0a\n"
                          "PC=4003 SP=8000 IY=0000 IX=0000 IFF=00 AF=4200 BC=0000 DE=0000 HL=0000 I=00 "
                          "A'F'=0000 B'C'=0000 D'E'=0000 H'L'=0000 R=0a\n");
}

TEST(CliDebugger, PeekAfterPokeAndDisassemble) {
    const testing::CliRun run =
        runCli(program +
               "--poke 0x4020 de ad 41 7f --poke 1000 12 --peek 401e 6 --peek 1000 1 --disassemble 4000 3");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "401e 00 00 de ad 41 7f  ....A\x7f\n"
                          "1000 12  .\n"
                          "4000  cd1040   \tCALL   \t4010h\n"
                          "4003  18fe     \tJR     \t-02h\n"
                          "4005  00       \tNOP    \t\n");
}

TEST(CliDebugger, RealTimingIsTheDefaultAndMakesACountedLoopSlower) {
    // 0x4000: LD BC,0; DEC BC; LD A,B; OR C; JR NZ,-5; 0x4008: JR -2. 65536 passes of 26 T-states
    // take 21.3 frames of 80000 in the tables' timing; with the M1 wait state 30 T-states, 24.6.
    const std::string loop = "--poke 0 31 00 80 c3 00 40 --poke 4000 01 00 00 0b 78 b1 20 fb 18 fe ";
    EXPECT_EQ(runCli("--table-timing " + loop + "--break 4008 --timeout 22").status, 0);
    for (const char* real : {"", "--m1-wait "}) {
        EXPECT_EQ(runCli(real + loop + "--break 4008 --timeout 22").status, 1) << real;
        EXPECT_EQ(runCli(real + loop + "--break 4008 --timeout 25").status, 0) << real;
    }
}

// The machine's log line for an undefined opcode is the headless program's standard output.
TEST(CliDebugger, AnUndefinedOpcodeIsReportedOnStandardOutput) {
    const testing::CliRun run = runCli("--poke 0 fd ed 18 fe --frames 1"); // FD ED; JR $
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "Unrecognized instruction: FD ED at PC=0000\n");
}

TEST(CliDebugger, MalformedArgumentsAreUsageErrors) {
    for (const char* arguments :
         {"--poke 4000", "--poke 10000 00", "--poke 4000 100", "--poke 4000 xy", "--peek 4000",
          "--peek 4000 -1", "--peek 4000 65537", "--disassemble 4000 x", "--break", "--break 4g00",
          "--step -1", "--step x"}) {
        const testing::CliRun run = runCli(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
    }
    const testing::CliRun help = runCli("--help");
    for (const char* word : {"--disassemble", "--break", "--step", "--registers", "--poke", "--peek"})
        EXPECT_NE(help.output.find(word), std::string::npos) << word;
}

} // namespace
} // namespace korvex
#endif
