// A few Z80 instructions assembled in the test, enough for small programs that drive the
// EF9345 the way a ROM does: the mnemonic of each emitted instruction is the function's name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvex::test {

// Builds a Z80 program byte by byte: each mnemonic method appends its encoding to `code`, so call
// order is memory order and a byte's index is its address. Jumps, calls and `ldHl` take label
// names and leave zero operands with a fixup, which lets them name labels defined later. Once
// every label is placed, `assemble()` fills those operands in.
class Z80Program {
  public:
    std::vector<uint8_t> code;

    uint16_t here() const { return static_cast<uint16_t>(code.size()); }
    // Binds the name to the next byte emitted, so call it just before the instruction or data it
    // marks; reusing a name moves it.
    void label(const std::string& name) { labels[name] = here(); }
    uint16_t address(const std::string& name) const { return labels.at(name); }

    void di() { emit({0xF3}); }
    void halt() { emit({0x76}); }
    void ret() { emit({0xC9}); }
    void retZ() { emit({0xC8}); }
    void orA() { emit({0xB7}); }
    void rlca() { emit({0x07}); }
    void incHl() { emit({0x23}); }
    void pushAf() { emit({0xF5}); }
    void popAf() { emit({0xF1}); }
    void ldAFromHl() { emit({0x7E}); }
    void ldEA() { emit({0x5F}); }
    void ldEB() { emit({0x58}); }
    void ldEC() { emit({0x59}); }
    void ldED() { emit({0x5A}); }
    void ldAE() { emit({0x7B}); }
    void ldA(uint8_t n) { emit({0x3E, n}); }
    void ldB(uint8_t n) { emit({0x06, n}); }
    void ldC(uint8_t n) { emit({0x0E, n}); }
    void ldD(uint8_t n) { emit({0x16, n}); }
    void ldE(uint8_t n) { emit({0x1E, n}); }
    void outA(uint8_t port) { emit({0xD3, port}); }
    void inA(uint8_t port) { emit({0xDB, port}); }
    void ldSp(uint16_t nn) { emit({0x31, uint8_t(nn), uint8_t(nn >> 8)}); }
    void ldHl(const std::string& target) { absolute(0x21, target); }
    void call(const std::string& target) { absolute(0xCD, target); }
    void jr(const std::string& target) { relative(0x18, target); }
    void jrC(const std::string& target) { relative(0x38, target); }
    void djnz(const std::string& target) { relative(0x10, target); }
    void bytes(const std::vector<uint8_t>& data) { code.insert(code.end(), data.begin(), data.end()); }
    // The closing zero lets a print loop stop on `orA()` and `retZ()`.
    void text(const std::string& s) {
        for (char c : s) code.push_back(static_cast<uint8_t>(c));
        code.push_back(0);
    }

    // Resolves the labels; returns the program ready to run from address 0.
    std::vector<uint8_t> assemble() {
        for (const Fixup& fixup : fixups) {
            // `at()` throws `std::out_of_range` for a label that was never defined.
            const uint16_t target = labels.at(fixup.label);
            if (fixup.relative) {
                // The Z80 counts from the byte after the operand: a `jr` at 0 to itself has its
                // operand at 1, giving 0 - 2 = -2, stored as 0xFE. Targets must lie within -128 to
                // 127.
                const int displacement = target - (fixup.at + 1);
                code[fixup.at] = static_cast<uint8_t>(static_cast<int8_t>(displacement));
            } else {
                // Low byte first, as the Z80 reads addresses.
                code[fixup.at] = static_cast<uint8_t>(target);
                code[fixup.at + 1] = static_cast<uint8_t>(target >> 8);
            }
        }
        return code;
    }

  private:
    struct Fixup {
        // Index in `code` of the operand's first byte, not of the opcode.
        uint16_t at;
        std::string label;
        bool relative;
    };
    std::map<std::string, uint16_t> labels;
    std::vector<Fixup> fixups;

    void emit(std::initializer_list<uint8_t> b) { code.insert(code.end(), b); }
    void absolute(uint8_t opcode, const std::string& target) {
        emit({opcode, 0, 0});
        // Runs after the emit, so `here()` is past the instruction: for a call at 5 it is 8, and
        // the operand is at 6.
        fixups.push_back({static_cast<uint16_t>(here() - 2), target, false});
    }
    void relative(uint8_t opcode, const std::string& target) {
        emit({opcode, 0});
        fixups.push_back({static_cast<uint16_t>(here() - 1), target, true});
    }
};

} // namespace korvex::test
