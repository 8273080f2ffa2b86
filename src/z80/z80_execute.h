// Template implementation of the Z80 core (included by z80.h).
//
// One function per unprefixed opcode and one switch per prefix; every handler inlines into
// cpuExecute, so with a bus whose readMemory is an array index an instruction costs no function
// call. A short call (one instruction, as the debugger's run loop makes) reads and writes the
// registers in CpuState itself: copying them out and back would cost more than it saves. A long
// call works on a copy of the main registers in locals, which the compiler keeps in host
// registers (see MainRegisters), and dispatches each opcode from the end of the one before (see
// executeLongCall). PC and the budget are locals in both.
//
// A call with a budget of n does exactly what calls with a budget of 1 would do, one after the
// other, until they had used n: the run loop relies on this to give the core long budgets. What
// a one-cycle call would see differently is written that way here: LD A,R, HALT right after EI,
// the passes of the repeating block instructions and the chains of free instructions. The M1 wait
// state (m1Wait) adds one T-state to every opcode fetch: prefix bytes included, not the
// displacement or the final opcode of DD CB d xx.
#pragma once

#include <bit>
#include <utility>

#if defined(_MSC_VER)
#define KORVEX_Z80_INLINE __forceinline
#define KORVEX_Z80_NOINLINE __declspec(noinline)
#define KORVEX_Z80_UNREACHABLE() __assume(0)
#else
#define KORVEX_Z80_UNREACHABLE() __builtin_unreachable()
#define KORVEX_Z80_INLINE inline __attribute__((always_inline))
#define KORVEX_Z80_NOINLINE __attribute__((noinline))
#endif

// cpuExecute inlines into its caller's loop, which then keeps in host registers what a call
// would save and restore. Not in a sanitizer build: there the instrumented copies, one in each
// test, would take many minutes to compile.
#if defined(__SANITIZE_ADDRESS__)
#define KORVEX_Z80_ENTRY inline
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEX_Z80_ENTRY inline
#endif
#endif
// Threaded dispatch (label addresses and computed gotos) where the compiler has them.
#if defined(__GNUC__)
#define KORVEX_Z80_THREADED 1
#else
#define KORVEX_Z80_THREADED 0
#endif

#ifndef KORVEX_Z80_ENTRY
#define KORVEX_Z80_ENTRY KORVEX_Z80_INLINE
#endif

namespace korvex {

namespace z80detail {

// A run of this many zero-cost instructions within one call is cut by charging the last one.
inline constexpr int freeChainLimit = 256;
inline constexpr int32_t freeChainCost = 4;
// From this budget on, a call copies the main registers out of CpuState (see MainRegisters).
inline constexpr int32_t copyingBudget = 64;

inline uint8_t& highByte(uint16_t& pair) {
    return reinterpret_cast<uint8_t*>(&pair)[std::endian::native == std::endian::little ? 1 : 0];
}
inline uint8_t& lowByte(uint16_t& pair) {
    return reinterpret_cast<uint8_t*>(&pair)[std::endian::native == std::endian::little ? 0 : 1];
}

// What a call keeps besides PC and the budget, read only on rare paths (free instructions, ports,
// EI, a stop). It lives in memory, out of the way of the registers the loop needs.
struct CallState {
    int32_t budget; // of this call: bus positions are counted from its start
    // Zero-cost instructions in a row, and cyclesLeft as the last of them left it: nothing was
    // charged in between while it is unchanged (every charge lowers it; EI, which can raise it,
    // clears the count).
    int chain = 0;
    int32_t freeLeft = 0;
    // After the bus asked for a stop (CpuState::stopRequested), `left` counts as in a call with a
    // budget of 1 and `held` keeps the difference, given back when the call ends.
    int32_t held = 0;
    bool stopping = false;
    // Set by an EI that opens its window or by a stop: only then has the end of the budget more
    // to do, and the usual end of a call tests this flag alone.
    bool settling = false;
};

// The main registers (AF, BC, DE, HL and SP) copied out of CpuState for a long call: locals the
// bus cannot alias stay in host registers, and a byte written is never read back as half a pair.
struct MainRegisters {
    uint8_t a, f, b, c, d, e, h, l;
    uint16_t sp;
};

// `copied`: the instructions work on MainRegisters, loaded at the start of the call and stored at
// its end and around the trap; otherwise on CpuState itself, cheaper for a call of one
// instruction. The bus never sees the registers otherwise.
template <class Bus, bool m1Wait, bool copied = false> struct Core {
    static constexpr int32_t m1 = m1Wait ? 1 : 0; // T-states added to each opcode fetch

    CpuState& cpu;
    Bus& bus;
    // Kept here, not in CpuState, while the call runs: a local the bus cannot alias stays in a
    // register. Written back before the trap and at the end of the call.
    int32_t left; // cyclesLeft
    uint16_t pc;  // program counter
    CallState& call;
    bool prefixed = false; // running the unprefixed instruction behind a DD/FD that does not affect it
    MainRegisters regs{};  // with `copied`

    // ---- Registers ---------------------------------------------------------------------------
    KORVEX_Z80_INLINE uint8_t& rA() { return copied ? regs.a : highByte(cpu.af); }
    KORVEX_Z80_INLINE uint8_t& rF() { return copied ? regs.f : lowByte(cpu.af); }
    KORVEX_Z80_INLINE uint8_t& rB() { return copied ? regs.b : highByte(cpu.bc); }
    KORVEX_Z80_INLINE uint8_t& rC() { return copied ? regs.c : lowByte(cpu.bc); }
    KORVEX_Z80_INLINE uint8_t& rD() { return copied ? regs.d : highByte(cpu.de); }
    KORVEX_Z80_INLINE uint8_t& rE() { return copied ? regs.e : lowByte(cpu.de); }
    KORVEX_Z80_INLINE uint8_t& rH() { return copied ? regs.h : highByte(cpu.hl); }
    KORVEX_Z80_INLINE uint8_t& rL() { return copied ? regs.l : lowByte(cpu.hl); }
    KORVEX_Z80_INLINE uint16_t& sp() { return copied ? regs.sp : cpu.sp; }

    static KORVEX_Z80_INLINE uint16_t pair(uint8_t high, uint8_t low) {
        return static_cast<uint16_t>((high << 8) | low);
    }
    KORVEX_Z80_INLINE uint16_t af() { return copied ? pair(regs.a, regs.f) : cpu.af; }
    KORVEX_Z80_INLINE uint16_t bc() { return copied ? pair(regs.b, regs.c) : cpu.bc; }
    KORVEX_Z80_INLINE uint16_t de() { return copied ? pair(regs.d, regs.e) : cpu.de; }
    KORVEX_Z80_INLINE uint16_t hl() { return copied ? pair(regs.h, regs.l) : cpu.hl; }
    KORVEX_Z80_INLINE void setAF(uint16_t v) { setPair(cpu.af, regs.a, regs.f, v); }
    KORVEX_Z80_INLINE void setBC(uint16_t v) { setPair(cpu.bc, regs.b, regs.c, v); }
    KORVEX_Z80_INLINE void setDE(uint16_t v) { setPair(cpu.de, regs.d, regs.e, v); }
    KORVEX_Z80_INLINE void setHL(uint16_t v) { setPair(cpu.hl, regs.h, regs.l, v); }
    // In CpuState a pair is written whole: read back whole, two byte writes would stall the host.
    KORVEX_Z80_INLINE void setPair(uint16_t& inState, uint8_t& high, uint8_t& low, uint16_t v) {
        if constexpr (copied)
            high = static_cast<uint8_t>(v >> 8), low = static_cast<uint8_t>(v);
        else
            inState = v;
    }
    // EX AF,AF' and EXX: the alternate set stays in CpuState.
    static KORVEX_Z80_INLINE uint16_t swapped(uint16_t& alternate, uint16_t current) {
        const uint16_t v = alternate;
        alternate = current;
        return v;
    }

    KORVEX_Z80_INLINE void loadRegisters() {
        if constexpr (copied)
            regs = {cpu.a(),         cpu.f(),          highByte(cpu.bc), lowByte(cpu.bc), highByte(cpu.de),
                    lowByte(cpu.de), highByte(cpu.hl), lowByte(cpu.hl),  cpu.sp};
    }
    KORVEX_Z80_INLINE void storeRegisters() {
        if constexpr (copied) {
            cpu.af = af(), cpu.bc = bc(), cpu.de = de(), cpu.hl = hl();
            cpu.sp = regs.sp;
        }
    }

    // Register by its 3-bit code (B C D E H L - A); code 6 is (HL) and handled by the caller.
    KORVEX_Z80_INLINE uint8_t& reg(int code) {
        switch (code) {
        case 0: return rB();
        case 1: return rC();
        case 2: return rD();
        case 3: return rE();
        case 4: return rH();
        case 5: return rL();
        default: return rA();
        }
    }

    // ---- Bus ---------------------------------------------------------------------------------
    KORVEX_Z80_INLINE uint8_t read(uint16_t address) { return bus.readMemory(address); }
    KORVEX_Z80_INLINE void write(uint16_t address, uint8_t value) { bus.writeMemory(address, value); }
    KORVEX_Z80_INLINE uint8_t fetch() { return read(pc++); }

    // Ports and the trap see where the call was when the instruction began (CpuState::busCycles).
    // `charged`: what the instruction has charged so far, its opcode fetches included.
    KORVEX_Z80_INLINE void publishPosition(int32_t charged) {
        const int32_t window = (cpu.iff & iffEiPending) ? cpu.cyclesSaved - 1 : 0;
        cpu.busCycles = call.budget - (left + call.held + window) - charged;
    }
    // A bus with timesPort says which ports look at the position; the others skip the sum.
    KORVEX_Z80_INLINE void publishPositionFor(uint16_t port, int32_t charged) {
        if constexpr (requires { bus.timesPort(port); })
            if (!bus.timesPort(port)) return;
        publishPosition(charged);
    }
    KORVEX_Z80_INLINE uint8_t in(uint16_t port, int32_t charged) {
        publishPositionFor(port, charged);
        return bus.portIn(port);
    }
    KORVEX_Z80_INLINE void out(uint16_t port, uint8_t value, int32_t charged) {
        publishPositionFor(port, charged);
        bus.portOut(port, value);
        if (cpu.stopRequested) [[unlikely]]
            stopAtStepEnd(charged);
    }
    // Ends the call where a call with a budget of 1 would have ended: once this instruction, or
    // the next one that costs something when this one is free, is done. Inside the EI window the
    // budget already counts that way.
    KORVEX_Z80_INLINE void stopAtStepEnd(int32_t charged) {
        cpu.stopRequested = false;
        call.stopping = true;
        call.settling = true;
        if (cpu.iff & iffEiPending) return;
        const int32_t shift = left + charged - 1;
        left -= shift;
        call.freeLeft -= shift; // a chain of free instructions goes on counting across the stop
        call.held += shift;
    }
    KORVEX_Z80_INLINE uint16_t fetch16() {
        const uint8_t low = fetch();
        return static_cast<uint16_t>(low | (fetch() << 8));
    }
    KORVEX_Z80_INLINE uint16_t read16(uint16_t address) {
        return static_cast<uint16_t>(read(address) | (read(static_cast<uint16_t>(address + 1)) << 8));
    }
    KORVEX_Z80_INLINE void write16(uint16_t address, uint16_t value) {
        write(address, static_cast<uint8_t>(value));
        write(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
    }
    KORVEX_Z80_INLINE void push(uint16_t value) {
        write(--sp(), static_cast<uint8_t>(value >> 8));
        write(--sp(), static_cast<uint8_t>(value));
    }
    KORVEX_Z80_INLINE uint16_t pop() {
        const uint16_t value = read16(sp());
        sp() += 2;
        return value;
    }
    // (IX+d) / (IY+d): reads the displacement.
    KORVEX_Z80_INLINE uint16_t indexAddress(uint16_t base) {
        return static_cast<uint16_t>(base + static_cast<int8_t>(fetch()));
    }

    // ---- 8-bit arithmetic (bits 5 and 3 cleared) ---------------------------------------------
    KORVEX_Z80_INLINE void add8(uint8_t value, unsigned carry) {
        const unsigned a = rA(), r = a + value + carry;
        rF() = static_cast<uint8_t>(szFlags[r & 0xFF] | ((r >> 8) & flagC) | ((a ^ value ^ r) & flagH) |
                                    (((a ^ r) & (value ^ r) & 0x80) >> 5));
        rA() = static_cast<uint8_t>(r);
    }
    KORVEX_Z80_INLINE uint8_t sub8(uint8_t value, unsigned carry) {
        const unsigned a = rA(), r = a - value - carry;
        rF() = static_cast<uint8_t>(szFlags[r & 0xFF] | ((r >> 8) & flagC) | flagN |
                                    ((a ^ value ^ r) & flagH) | (((a ^ value) & (a ^ r) & 0x80) >> 5));
        return static_cast<uint8_t>(r);
    }
    KORVEX_Z80_INLINE void alu(int operation, uint8_t value) {
        switch (operation) {
        case 0: add8(value, 0); break;
        case 1: add8(value, rF() & flagC); break;
        case 2: rA() = sub8(value, 0); break;
        case 3: rA() = sub8(value, rF() & flagC); break;
        case 4:
            rA() &= value;
            rF() = static_cast<uint8_t>(szpFlags[rA()] | flagH);
            break;
        case 5:
            rA() ^= value;
            rF() = szpFlags[rA()];
            break;
        case 6:
            rA() |= value;
            rF() = szpFlags[rA()];
            break;
        default: sub8(value, 0); break; // CP
        }
    }
    KORVEX_Z80_INLINE uint8_t inc8(uint8_t value) {
        const uint8_t r = static_cast<uint8_t>(value + 1);
        rF() = static_cast<uint8_t>((rF() & flagC) | szFlags[r] | (r == 0x80 ? flagPV : 0) |
                                    ((r & 0x0F) == 0 ? flagH : 0));
        return r;
    }
    KORVEX_Z80_INLINE uint8_t dec8(uint8_t value) {
        const uint8_t r = static_cast<uint8_t>(value - 1);
        rF() = static_cast<uint8_t>((rF() & flagC) | flagN | szFlags[r] | (r == 0x7F ? flagPV : 0) |
                                    ((r & 0x0F) == 0x0F ? flagH : 0));
        return r;
    }

    // ---- 16-bit arithmetic -------------------------------------------------------------------
    // ADD HL/IX/IY,rr: S, Z, P/V and bits 5, 3 kept.
    KORVEX_Z80_INLINE uint16_t add16(uint16_t target, uint16_t value) {
        const unsigned t = target, r = t + value;
        rF() = static_cast<uint8_t>((rF() & (flagS | flagZ | flagPV | flag5 | flag3)) | ((r >> 16) & flagC) |
                                    (((t ^ value ^ r) >> 8) & flagH));
        return static_cast<uint16_t>(r);
    }
    KORVEX_Z80_INLINE void adc16(uint16_t value) {
        const unsigned t = hl(), r = t + value + (rF() & flagC);
        rF() =
            static_cast<uint8_t>(((r >> 8) & flagS) | ((r & 0xFFFF) == 0 ? flagZ : 0) | ((r >> 16) & flagC) |
                                 (((t ^ value ^ r) >> 8) & flagH) | (((t ^ r) & (value ^ r) & 0x8000) >> 13));
        setHL(static_cast<uint16_t>(r));
    }
    KORVEX_Z80_INLINE void sbc16(uint16_t value) {
        const unsigned t = hl(), r = t - value - (rF() & flagC);
        rF() = static_cast<uint8_t>(((r >> 8) & flagS) | ((r & 0xFFFF) == 0 ? flagZ : 0) |
                                    ((r >> 16) & flagC) | flagN | (((t ^ value ^ r) >> 8) & flagH) |
                                    (((t ^ value) & (t ^ r) & 0x8000) >> 13));
        setHL(static_cast<uint16_t>(r));
    }

    // ---- Rotates, shifts, bits (CB) ----------------------------------------------------------
    KORVEX_Z80_INLINE uint8_t shift(int operation, uint8_t v) {
        unsigned r, carry;
        switch (operation) {
        case 0: r = (v << 1) | (v >> 7), carry = v >> 7; break;             // RLC
        case 1: r = (v >> 1) | (v << 7), carry = v & 1; break;              // RRC
        case 2: r = (v << 1) | (rF() & flagC), carry = v >> 7; break;       // RL
        case 3: r = (v >> 1) | ((rF() & flagC) << 7), carry = v & 1; break; // RR
        case 4: r = v << 1, carry = v >> 7; break;                          // SLA
        case 5: r = (v >> 1) | (v & 0x80), carry = v & 1; break;            // SRA
        case 6: r = (v << 1) | 1, carry = v >> 7; break;                    // SLL
        default: r = v >> 1, carry = v & 1; break;                          // SRL
        }
        const uint8_t result = static_cast<uint8_t>(r);
        rF() = static_cast<uint8_t>(szpFlags[result] | carry);
        return result;
    }
    KORVEX_Z80_INLINE void bit(int n, uint8_t v) {
        const uint8_t found = static_cast<uint8_t>(v & (1u << n));
        rF() = static_cast<uint8_t>((rF() & flagC) | flagH | (found ? (found & flagS) : (flagZ | flagPV)));
    }

    // ---- Conditions --------------------------------------------------------------------------
    KORVEX_Z80_INLINE bool condition(int code) {
        const uint8_t f = rF();
        switch (code) {
        case 0: return !(f & flagZ);
        case 1: return f & flagZ;
        case 2: return !(f & flagC);
        case 3: return f & flagC;
        case 4: return !(f & flagPV);
        case 5: return f & flagPV;
        case 6: return !(f & flagS);
        default: return f & flagS;
        }
    }
    KORVEX_Z80_INLINE void jumpRelative(bool taken) {
        if (taken) {
            pc = static_cast<uint16_t>(pc + 1 + static_cast<int8_t>(read(pc)));
            left -= 5;
        } else {
            ++pc;
        }
    }
    KORVEX_Z80_INLINE void returnIf(bool taken) {
        if (taken) {
            pc = pop();
            left -= 6;
        }
    }
    KORVEX_Z80_INLINE void jumpIf(bool taken) { // JP cc: 10 T-states either way
        const uint16_t target = fetch16();
        if (taken) pc = target;
    }
    KORVEX_Z80_INLINE void restart(uint16_t address) { // RST
        push(pc);
        pc = address;
    }
    KORVEX_Z80_INLINE void callIf(bool taken) {
        const uint16_t target = fetch16();
        if (taken) {
            push(pc);
            pc = target;
            left -= 7;
        }
    }

    // ---- Control -----------------------------------------------------------------------------
    KORVEX_Z80_INLINE void halt() {
        --pc; // back onto the HALT opcode: every later call fetches it again
        cpu.iff |= iffHalted;
        // Right after EI, a one-cycle call drops EI's cost and returns -1: the two instructions
        // end 2 T-states after the budget the EI found.
        cpu.cyclesSaved = (cpu.iff & iffEiPending) ? cpu.cyclesBeforeEi - 1 : 0;
        left = 0;
    }
    // `charged`: EI's own cost, its opcode fetches included.
    KORVEX_Z80_INLINE void enableInterrupts(int32_t charged) {
        if (cpu.iff & (iffIff1 | iffEiPending)) return;
        // The next instruction runs in this call with a budget of 1; the rest of the budget waits
        // in cyclesSaved until the loop finishes the EI.
        cpu.cyclesSaved = left;
        cpu.cyclesBeforeEi = left + charged;
        left = 1;
        cpu.iff |= iffIff2 | iffEiPending;
        call.settling = true;
        call.chain = 0; // EI is charged even when the window leaves cyclesLeft looking unchanged
    }
    KORVEX_Z80_INLINE void disableInterrupts() {
        if (cpu.iff & iffEiPending) {
            left += cpu.cyclesSaved - 1;
            call.chain = 0; // a one-cycle call ends here
        }
        cpu.iff &= static_cast<uint8_t>(~(iffIff1 | iffIff2 | iffEiPending));
    }

    // ---- Unprefixed opcodes ------------------------------------------------------------------
    // Opcode `op`, its cost charged first: a constant here, so the loop keeps no register for the
    // cost table. Behind an idle prefix the instruction is free. One function per opcode, so the
    // switch of executeBase and the threaded chain of a long call (executeLongCall) each take the
    // opcode's case alone. A case of more than one statement is a block.
#define KORVEX_Z80_OP(n) if constexpr (op == (n))
    // clang-format off
    template <int op> KORVEX_Z80_INLINE void executeOpcode() {
        if (!prefixed) left -= baseCycles[op] + m1;
        KORVEX_Z80_OP(0x00) {} // NOP
        KORVEX_Z80_OP(0x01) setBC(fetch16());
        KORVEX_Z80_OP(0x02) write(bc(), rA());
        KORVEX_Z80_OP(0x03) setBC(static_cast<uint16_t>(bc() + 1));
        KORVEX_Z80_OP(0x04) rB() = inc8(rB());
        KORVEX_Z80_OP(0x05) rB() = dec8(rB());
        KORVEX_Z80_OP(0x06) rB() = fetch();
        KORVEX_Z80_OP(0x07) { // RLCA
            rA() = static_cast<uint8_t>((rA() << 1) | (rA() >> 7));
            rF() = static_cast<uint8_t>((rF() & (flagS | flagZ | flagPV | flag5 | flag3)) | (rA() & flagC));
        }
        KORVEX_Z80_OP(0x08) setAF(swapped(cpu.af2, af()));
        KORVEX_Z80_OP(0x09) setHL(add16(hl(), bc()));
        KORVEX_Z80_OP(0x0A) rA() = read(bc());
        KORVEX_Z80_OP(0x0B) setBC(static_cast<uint16_t>(bc() - 1));
        KORVEX_Z80_OP(0x0C) rC() = inc8(rC());
        KORVEX_Z80_OP(0x0D) rC() = dec8(rC());
        KORVEX_Z80_OP(0x0E) rC() = fetch();
        KORVEX_Z80_OP(0x0F) { // RRCA
            rF() = static_cast<uint8_t>((rF() & (flagS | flagZ | flagPV | flag5 | flag3)) | (rA() & flagC));
            rA() = static_cast<uint8_t>((rA() >> 1) | (rA() << 7));
        }

        KORVEX_Z80_OP(0x10) jumpRelative(--rB() != 0); // DJNZ
        KORVEX_Z80_OP(0x11) setDE(fetch16());
        KORVEX_Z80_OP(0x12) write(de(), rA());
        KORVEX_Z80_OP(0x13) setDE(static_cast<uint16_t>(de() + 1));
        KORVEX_Z80_OP(0x14) rD() = inc8(rD());
        KORVEX_Z80_OP(0x15) rD() = dec8(rD());
        KORVEX_Z80_OP(0x16) rD() = fetch();
        KORVEX_Z80_OP(0x17) { // RLA
            const uint8_t carry = rA() >> 7;
            rA() = static_cast<uint8_t>((rA() << 1) | (rF() & flagC));
            rF() = static_cast<uint8_t>((rF() & (flagS | flagZ | flagPV | flag5 | flag3)) | carry);
        }
        KORVEX_Z80_OP(0x18) pc = static_cast<uint16_t>(pc + 1 + static_cast<int8_t>(read(pc)));
        KORVEX_Z80_OP(0x19) setHL(add16(hl(), de()));
        KORVEX_Z80_OP(0x1A) rA() = read(de());
        KORVEX_Z80_OP(0x1B) setDE(static_cast<uint16_t>(de() - 1));
        KORVEX_Z80_OP(0x1C) rE() = inc8(rE());
        KORVEX_Z80_OP(0x1D) rE() = dec8(rE());
        KORVEX_Z80_OP(0x1E) rE() = fetch();
        KORVEX_Z80_OP(0x1F) { // RRA
            const uint8_t carry = rA() & flagC;
            rA() = static_cast<uint8_t>((rA() >> 1) | ((rF() & flagC) << 7));
            rF() = static_cast<uint8_t>((rF() & (flagS | flagZ | flagPV | flag5 | flag3)) | carry);
        }

        KORVEX_Z80_OP(0x20) jumpRelative(!(rF() & flagZ));
        KORVEX_Z80_OP(0x21) setHL(fetch16());
        KORVEX_Z80_OP(0x22) write16(fetch16(), hl());
        KORVEX_Z80_OP(0x23) setHL(static_cast<uint16_t>(hl() + 1));
        KORVEX_Z80_OP(0x24) rH() = inc8(rH());
        KORVEX_Z80_OP(0x25) rH() = dec8(rH());
        KORVEX_Z80_OP(0x26) rH() = fetch();
        KORVEX_Z80_OP(0x27) // DAA
            setAF(daaTable[rA() | ((rF() & flagC) << 8) | ((rF() & flagH) << 5) | ((rF() & flagN) << 9)]);
        KORVEX_Z80_OP(0x28) jumpRelative(rF() & flagZ);
        KORVEX_Z80_OP(0x29) setHL(add16(hl(), hl()));
        KORVEX_Z80_OP(0x2A) setHL(read16(fetch16()));
        KORVEX_Z80_OP(0x2B) setHL(static_cast<uint16_t>(hl() - 1));
        KORVEX_Z80_OP(0x2C) rL() = inc8(rL());
        KORVEX_Z80_OP(0x2D) rL() = dec8(rL());
        KORVEX_Z80_OP(0x2E) rL() = fetch();
        KORVEX_Z80_OP(0x2F) { // CPL
            rA() = static_cast<uint8_t>(~rA());
            rF() |= flagH | flagN;
        }

        KORVEX_Z80_OP(0x30) jumpRelative(!(rF() & flagC));
        KORVEX_Z80_OP(0x31) sp() = fetch16();
        KORVEX_Z80_OP(0x32) write(fetch16(), rA());
        KORVEX_Z80_OP(0x33) ++sp();
        KORVEX_Z80_OP(0x34) write(hl(), inc8(read(hl())));
        KORVEX_Z80_OP(0x35) write(hl(), dec8(read(hl())));
        KORVEX_Z80_OP(0x36) write(hl(), fetch());
        KORVEX_Z80_OP(0x37) // SCF
            rF() = static_cast<uint8_t>((rF() & (flagS | flagZ | flagPV | flag5 | flag3)) | flagC);
        KORVEX_Z80_OP(0x38) jumpRelative(rF() & flagC);
        KORVEX_Z80_OP(0x39) setHL(add16(hl(), sp()));
        KORVEX_Z80_OP(0x3A) rA() = read(fetch16());
        KORVEX_Z80_OP(0x3B) --sp();
        KORVEX_Z80_OP(0x3C) rA() = inc8(rA());
        KORVEX_Z80_OP(0x3D) rA() = dec8(rA());
        KORVEX_Z80_OP(0x3E) rA() = fetch();
        KORVEX_Z80_OP(0x3F) // CCF: H takes the old carry
            rF() = static_cast<uint8_t>(
                ((rF() & (flagS | flagZ | flagPV | flag5 | flag3 | flagC)) | ((rF() & flagC) << 4)) ^ flagC);

#define KORVEX_Z80_LD_ROW(base, dst)                                                                         \
    KORVEX_Z80_OP(base + 0) dst = rB();                                                                      \
    KORVEX_Z80_OP(base + 1) dst = rC();                                                                      \
    KORVEX_Z80_OP(base + 2) dst = rD();                                                                      \
    KORVEX_Z80_OP(base + 3) dst = rE();                                                                      \
    KORVEX_Z80_OP(base + 4) dst = rH();                                                                      \
    KORVEX_Z80_OP(base + 5) dst = rL();                                                                      \
    KORVEX_Z80_OP(base + 6) dst = read(hl());                                                                \
    KORVEX_Z80_OP(base + 7) dst = rA();
            KORVEX_Z80_LD_ROW(0x40, rB())
            KORVEX_Z80_LD_ROW(0x48, rC())
            KORVEX_Z80_LD_ROW(0x50, rD())
            KORVEX_Z80_LD_ROW(0x58, rE())
            KORVEX_Z80_LD_ROW(0x60, rH())
            KORVEX_Z80_LD_ROW(0x68, rL())
            KORVEX_Z80_LD_ROW(0x78, rA())
#undef KORVEX_Z80_LD_ROW
        KORVEX_Z80_OP(0x70) write(hl(), rB());
        KORVEX_Z80_OP(0x71) write(hl(), rC());
        KORVEX_Z80_OP(0x72) write(hl(), rD());
        KORVEX_Z80_OP(0x73) write(hl(), rE());
        KORVEX_Z80_OP(0x74) write(hl(), rH());
        KORVEX_Z80_OP(0x75) write(hl(), rL());
        KORVEX_Z80_OP(0x76) halt();
        KORVEX_Z80_OP(0x77) write(hl(), rA());

#define KORVEX_Z80_ALU_ROW(base, operation)                                                                  \
    KORVEX_Z80_OP(base + 0) alu(operation, rB());                                                            \
    KORVEX_Z80_OP(base + 1) alu(operation, rC());                                                            \
    KORVEX_Z80_OP(base + 2) alu(operation, rD());                                                            \
    KORVEX_Z80_OP(base + 3) alu(operation, rE());                                                            \
    KORVEX_Z80_OP(base + 4) alu(operation, rH());                                                            \
    KORVEX_Z80_OP(base + 5) alu(operation, rL());                                                            \
    KORVEX_Z80_OP(base + 6) alu(operation, read(hl()));                                                      \
    KORVEX_Z80_OP(base + 7) alu(operation, rA());
            KORVEX_Z80_ALU_ROW(0x80, 0)
            KORVEX_Z80_ALU_ROW(0x88, 1)
            KORVEX_Z80_ALU_ROW(0x90, 2)
            KORVEX_Z80_ALU_ROW(0x98, 3)
            KORVEX_Z80_ALU_ROW(0xA0, 4)
            KORVEX_Z80_ALU_ROW(0xA8, 5)
            KORVEX_Z80_ALU_ROW(0xB0, 6)
            KORVEX_Z80_ALU_ROW(0xB8, 7)
#undef KORVEX_Z80_ALU_ROW

        KORVEX_Z80_OP(0xC0) returnIf(condition(0));
        KORVEX_Z80_OP(0xC1) setBC(pop());
        KORVEX_Z80_OP(0xC2) jumpIf(condition(0));
        KORVEX_Z80_OP(0xC3) pc = fetch16();
        KORVEX_Z80_OP(0xC4) callIf(condition(0));
        KORVEX_Z80_OP(0xC5) push(bc());
        KORVEX_Z80_OP(0xC6) alu(0, fetch());
        KORVEX_Z80_OP(0xC7) restart(0x00);
        KORVEX_Z80_OP(0xC8) returnIf(condition(1));
        KORVEX_Z80_OP(0xC9) pc = pop();
        KORVEX_Z80_OP(0xCA) jumpIf(condition(1));
        KORVEX_Z80_OP(0xCB) executeCb();
        KORVEX_Z80_OP(0xCC) callIf(condition(1));
        KORVEX_Z80_OP(0xCD) {
            const uint16_t t = fetch16();
            push(pc);
            pc = t;
        }
        KORVEX_Z80_OP(0xCE) alu(1, fetch());
        KORVEX_Z80_OP(0xCF) restart(0x08);

        KORVEX_Z80_OP(0xD0) returnIf(condition(2));
        KORVEX_Z80_OP(0xD1) setDE(pop());
        KORVEX_Z80_OP(0xD2) jumpIf(condition(2));
        KORVEX_Z80_OP(0xD3) {
            const uint8_t port = fetch();
            out(port, rA(), prefixed ? 2 * m1 : baseCycles[0xD3] + m1);
        }
        KORVEX_Z80_OP(0xD4) callIf(condition(2));
        KORVEX_Z80_OP(0xD5) push(de());
        KORVEX_Z80_OP(0xD6) alu(2, fetch());
        KORVEX_Z80_OP(0xD7) restart(0x10);
        KORVEX_Z80_OP(0xD8) returnIf(condition(3));
        KORVEX_Z80_OP(0xD9) {
            setBC(swapped(cpu.bc2, bc()));
            setDE(swapped(cpu.de2, de()));
            setHL(swapped(cpu.hl2, hl()));
        }
        KORVEX_Z80_OP(0xDA) jumpIf(condition(3));
        KORVEX_Z80_OP(0xDB) {
            const uint8_t port = fetch();
            rA() = in(port, prefixed ? 2 * m1 : baseCycles[0xDB] + m1);
        }
        KORVEX_Z80_OP(0xDC) callIf(condition(3));
        KORVEX_Z80_OP(0xDD) executeIndexed(cpu.ix, 0xDD);
        KORVEX_Z80_OP(0xDE) alu(3, fetch());
        KORVEX_Z80_OP(0xDF) restart(0x18);

        KORVEX_Z80_OP(0xE0) returnIf(condition(4));
        KORVEX_Z80_OP(0xE1) setHL(pop());
        KORVEX_Z80_OP(0xE2) jumpIf(condition(4));
        KORVEX_Z80_OP(0xE3) {
            const uint16_t v = read16(sp());
            write16(sp(), hl());
            setHL(v);
        }
        KORVEX_Z80_OP(0xE4) callIf(condition(4));
        KORVEX_Z80_OP(0xE5) push(hl());
        KORVEX_Z80_OP(0xE6) alu(4, fetch());
        KORVEX_Z80_OP(0xE7) restart(0x20);
        KORVEX_Z80_OP(0xE8) returnIf(condition(5));
        KORVEX_Z80_OP(0xE9) pc = hl();
        KORVEX_Z80_OP(0xEA) jumpIf(condition(5));
        KORVEX_Z80_OP(0xEB) {
            const uint16_t t = de();
            setDE(hl());
            setHL(t);
        }
        KORVEX_Z80_OP(0xEC) callIf(condition(5));
        KORVEX_Z80_OP(0xED) executeEd();
        KORVEX_Z80_OP(0xEE) alu(5, fetch());
        KORVEX_Z80_OP(0xEF) restart(0x28);

        KORVEX_Z80_OP(0xF0) returnIf(condition(6));
        KORVEX_Z80_OP(0xF1) setAF(pop());
        KORVEX_Z80_OP(0xF2) jumpIf(condition(6));
        KORVEX_Z80_OP(0xF3) disableInterrupts();
        KORVEX_Z80_OP(0xF4) callIf(condition(6));
        KORVEX_Z80_OP(0xF5) push(af());
        KORVEX_Z80_OP(0xF6) alu(6, fetch());
        KORVEX_Z80_OP(0xF7) restart(0x30);
        KORVEX_Z80_OP(0xF8) returnIf(condition(7));
        KORVEX_Z80_OP(0xF9) sp() = hl();
        KORVEX_Z80_OP(0xFA) jumpIf(condition(7));
        KORVEX_Z80_OP(0xFB) enableInterrupts(prefixed ? 2 * m1 : baseCycles[0xFB] + m1);
        KORVEX_Z80_OP(0xFC) callIf(condition(7));
        KORVEX_Z80_OP(0xFD) executeIndexed(cpu.iy, 0xFD);
        KORVEX_Z80_OP(0xFE) alu(7, fetch());
        KORVEX_Z80_OP(0xFF) restart(0x38);
    }
    // clang-format on
#undef KORVEX_Z80_OP

    // One case per opcode, each instantiated with its register and operation fixed.
#define KORVEX_Z80_CASE(n, f, ...)                                                                           \
    case n:                                                                                                  \
        f<n>(__VA_ARGS__);                                                                                   \
        break;
#define KORVEX_Z80_CASE4(n, f, ...)                                                                          \
    KORVEX_Z80_CASE(n, f, __VA_ARGS__)                                                                       \
    KORVEX_Z80_CASE(n + 1, f, __VA_ARGS__)                                                                   \
    KORVEX_Z80_CASE(n + 2, f, __VA_ARGS__)                                                                   \
    KORVEX_Z80_CASE(n + 3, f, __VA_ARGS__)
#define KORVEX_Z80_CASE16(n, f, ...)                                                                         \
    KORVEX_Z80_CASE4(n, f, __VA_ARGS__)                                                                      \
    KORVEX_Z80_CASE4(n + 4, f, __VA_ARGS__)                                                                  \
    KORVEX_Z80_CASE4(n + 8, f, __VA_ARGS__)                                                                  \
    KORVEX_Z80_CASE4(n + 12, f, __VA_ARGS__)
#define KORVEX_Z80_CASE64(n, f, ...)                                                                         \
    KORVEX_Z80_CASE16(n, f, __VA_ARGS__)                                                                     \
    KORVEX_Z80_CASE16(n + 16, f, __VA_ARGS__)                                                                \
    KORVEX_Z80_CASE16(n + 32, f, __VA_ARGS__)                                                                \
    KORVEX_Z80_CASE16(n + 48, f, __VA_ARGS__)
#define KORVEX_Z80_CASE256(f, ...)                                                                           \
    KORVEX_Z80_CASE64(0x00, f, __VA_ARGS__)                                                                  \
    KORVEX_Z80_CASE64(0x40, f, __VA_ARGS__)                                                                  \
    KORVEX_Z80_CASE64(0x80, f, __VA_ARGS__)                                                                  \
    KORVEX_Z80_CASE64(0xC0, f, __VA_ARGS__)

    KORVEX_Z80_INLINE void executeBase(uint8_t op) {
        switch (op) {
            KORVEX_Z80_CASE256(executeOpcode)
        default: KORVEX_Z80_UNREACHABLE(); // every byte value has its case
        }
    }

    // Around a rare call out of the core: the registers, PC and the budget go back to CpuState
    // first and are read again after, so that nothing the loop keeps in host registers lives
    // across the call, and the loop has them all.
    KORVEX_Z80_INLINE void leave() {
        cpu.cyclesLeft = left;
        cpu.pc = pc;
        storeRegisters();
    }
    KORVEX_Z80_INLINE void reenter() {
        loadRegisters();
        left = cpu.cyclesLeft;
        pc = cpu.pc;
    }

    // An unprefixed instruction behind a DD/FD that does not affect it, on CpuState (see
    // leave). Kept out of line: the case is rare and the switch is large. Static, so that the
    // calling Core never has its address taken.
    static KORVEX_Z80_NOINLINE void executeBehindPrefix(CpuState& cpu, Bus& bus, CallState& call,
                                                        uint8_t op) {
        Core<Bus, m1Wait> core{cpu, bus, cpu.cyclesLeft, cpu.pc, call};
        core.runBehindPrefix(op);
        cpu.cyclesLeft = core.left;
        cpu.pc = core.pc;
    }
    KORVEX_Z80_INLINE void runBehindPrefix(uint8_t op) {
        // The instruction runs as if unprefixed, free of charge. HALT, EI and DI keep what they
        // do to the budget. The chain is not taken back: the only change the instruction makes
        // to it is EI's reset, meant for a charged EI.
        const int32_t kept = left;
        const int chain = call.chain;
        const int32_t freeLeft = call.freeLeft, held = call.held;
        Core<Bus, m1Wait> inner{cpu, bus, left, pc, call, true};
        inner.executeBase(op);
        pc = inner.pc;
        const int32_t moved = call.held - held; // by a stop that the instruction's OUT asked for
        call.chain = chain;
        call.freeLeft = freeLeft - moved;
        if (op == 0x76) {
            left = inner.left;
        } else if (op == 0xFB || op == 0xF3) {
            // Free EI and DI move the budget (opening or closing the EI window) without
            // charging: they still count, or DD FB DD F3 in a free loop would never return.
            left = inner.left;
            countFreeFrom(kept - moved);
        } else {
            left = kept - moved;
            countFree();
        }
    }

    // An undefined opcode of `length` bytes, just read.
    KORVEX_Z80_INLINE void report(UnknownOpcode form, uint8_t first, uint8_t second, int length) {
        leave();
        reportTo(bus, cpu, form, first, second, static_cast<uint16_t>(cpu.pc - length));
        reenter();
    }
    // Out of line: the line's string stays out of the instruction handlers.
    static KORVEX_Z80_NOINLINE void reportTo(Bus& bus, const CpuState& cpu, UnknownOpcode form, uint8_t first,
                                             uint8_t second, uint16_t at) {
        bus.unknownOpcode(unknownOpcodeLine(cpu, form, first, second, at));
    }

    // ---- CB ----------------------------------------------------------------------------------
    // Rotate/shift, BIT, RES or SET (by bits 7-6), on the register or (HL) of bits 2-0.
    template <int op> KORVEX_Z80_INLINE void cbOperation() {
        constexpr int code = op & 7, n = (op >> 3) & 7, group = op >> 6;
        uint8_t v = code == 6 ? read(hl()) : reg(code);
        if constexpr (group == 1) {
            bit(n, v);
            return;
        } else {
            if constexpr (group == 0) v = shift(n, v);
            if constexpr (group == 2) v = static_cast<uint8_t>(v & ~(1u << n));
            if constexpr (group == 3) v = static_cast<uint8_t>(v | (1u << n));
            if constexpr (code == 6)
                write(hl(), v);
            else
                reg(code) = v;
        }
    }

    KORVEX_Z80_INLINE void executeCb() {
        const uint8_t op = fetch();
        left -= cbCycles[op] + m1;
        switch (op) {
            KORVEX_Z80_CASE256(cbOperation)
        default: KORVEX_Z80_UNREACHABLE();
        }
    }

    // ---- DD / FD -----------------------------------------------------------------------------
    KORVEX_Z80_INLINE void executeIndexed(uint16_t& xy, uint8_t prefix) {
        const uint8_t op = fetch();
        left -= indexCycles[op] + m1;
        uint8_t& xh = highByte(xy);
        uint8_t& xl = lowByte(xy);
        switch (op) {
        case 0x09: xy = add16(xy, bc()); break;
        case 0x19: xy = add16(xy, de()); break;
        case 0x21: xy = fetch16(); break;
        case 0x22: write16(fetch16(), xy); break;
        case 0x23: ++xy; break;
        case 0x24: xh = inc8(xh); break;
        case 0x25: xh = dec8(xh); break;
        case 0x26: xh = fetch(); break;
        case 0x29: xy = add16(xy, xy); break;
        case 0x2A: xy = read16(fetch16()); break;
        case 0x2B: --xy; break;
        case 0x2C: xl = inc8(xl); break;
        case 0x2D: xl = dec8(xl); break;
        case 0x2E: xl = fetch(); break;
        case 0x34: {
            const uint16_t a = indexAddress(xy);
            write(a, inc8(read(a)));
            break;
        }
        case 0x35: {
            const uint16_t a = indexAddress(xy);
            write(a, dec8(read(a)));
            break;
        }
        case 0x36: {
            const uint16_t a = indexAddress(xy);
            write(a, fetch());
            break;
        }
        case 0x39: xy = add16(xy, sp()); break;

        case 0x44: rB() = xh; break;
        case 0x45: rB() = xl; break;
        case 0x46: rB() = read(indexAddress(xy)); break;
        case 0x4C: rC() = xh; break;
        case 0x4D: rC() = xl; break;
        case 0x4E: rC() = read(indexAddress(xy)); break;
        case 0x54: rD() = xh; break;
        case 0x55: rD() = xl; break;
        case 0x56: rD() = read(indexAddress(xy)); break;
        case 0x5C: rE() = xh; break;
        case 0x5D: rE() = xl; break;
        case 0x5E: rE() = read(indexAddress(xy)); break;
        case 0x60: xh = rB(); break;
        case 0x61: xh = rC(); break;
        case 0x62: xh = rD(); break;
        case 0x63: xh = rE(); break;
        case 0x64: break; // LD IXh,IXh
        case 0x65: xh = xl; break;
        case 0x66: rH() = read(indexAddress(xy)); break;
        case 0x67: xh = rA(); break;
        case 0x68: xl = rB(); break;
        case 0x69: xl = rC(); break;
        case 0x6A: xl = rD(); break;
        case 0x6B: xl = rE(); break;
        case 0x6C: xl = xh; break;
        case 0x6D: break; // LD IXl,IXl
        case 0x6E: rL() = read(indexAddress(xy)); break;
        case 0x6F: xl = rA(); break;
        case 0x70: write(indexAddress(xy), rB()); break;
        case 0x71: write(indexAddress(xy), rC()); break;
        case 0x72: write(indexAddress(xy), rD()); break;
        case 0x73: write(indexAddress(xy), rE()); break;
        case 0x74: write(indexAddress(xy), rH()); break;
        case 0x75: write(indexAddress(xy), rL()); break;
        case 0x77: write(indexAddress(xy), rA()); break;
        case 0x7C: rA() = xh; break;
        case 0x7D: rA() = xl; break;
        case 0x7E: rA() = read(indexAddress(xy)); break;

#define KORVEX_Z80_INDEX_ALU(base, operation)                                                                \
    case base + 4: alu(operation, xh); break;                                                                \
    case base + 5: alu(operation, xl); break;                                                                \
    case base + 6: alu(operation, read(indexAddress(xy))); break;
            KORVEX_Z80_INDEX_ALU(0x80, 0)
            KORVEX_Z80_INDEX_ALU(0x88, 1)
            KORVEX_Z80_INDEX_ALU(0x90, 2)
            KORVEX_Z80_INDEX_ALU(0x98, 3)
            KORVEX_Z80_INDEX_ALU(0xA0, 4)
            KORVEX_Z80_INDEX_ALU(0xA8, 5)
            KORVEX_Z80_INDEX_ALU(0xB0, 6)
            KORVEX_Z80_INDEX_ALU(0xB8, 7)
#undef KORVEX_Z80_INDEX_ALU

        case 0xCB: executeIndexedBit(xy, prefix); break;
        case 0xE1: xy = pop(); break;
        case 0xE3: {
            const uint16_t v = read16(sp());
            write16(sp(), xy);
            xy = v;
            break;
        }
        case 0xE5: push(xy); break;
        case 0xE9: pc = xy; break;
        case 0xF9: sp() = xy; break;

        case 0xDD:
        case 0xFD: // the first prefix is dropped; the second starts over
            --pc;
            left += m1; // fetched once: charged when it is read again
            countFree();
            break;
        case 0xED: // two-byte no-op
            if (prefix == 0xFD || cpu.reportUnknown)
                report(prefix == 0xFD ? UnknownOpcode::fdEd : UnknownOpcode::ddEd, op, 0, 2);
            countFree();
            break;

        default: // the prefix has no effect
            leave();
            Core<Bus, m1Wait>::executeBehindPrefix(cpu, bus, call, op);
            reenter();
            break;
        }
    }

    // DD CB d xx / FD CB d xx. Decoded from the bits of xx rather than by a 256-way switch:
    // rare in programs, and the smaller code keeps the hot registers out of memory.
    KORVEX_Z80_INLINE void executeIndexedBit(uint16_t xy, uint8_t prefix) {
        const uint8_t displacement = fetch();
        const uint8_t op = fetch();
        left -= indexBitCycles[op];
        const uint16_t address = static_cast<uint16_t>(xy + static_cast<int8_t>(displacement));
        const int n = (op >> 3) & 7;
        if ((op & 0xC0) == 0x40) {
            bit(n, read(address));
            return;
        }
        if ((op & 7) != 6) { // four-byte no-op
            if (cpu.reportUnknown)
                report(prefix == 0xDD ? UnknownOpcode::ddCb : UnknownOpcode::fdCb, displacement, op, 4);
            countFree();
            return;
        }
        uint8_t v = read(address);
        switch (op >> 6) {
        case 0: v = shift(n, v); break;
        case 2: v = static_cast<uint8_t>(v & ~(1u << n)); break;
        default: v = static_cast<uint8_t>(v | (1u << n)); break;
        }
        write(address, v);
    }

    // ---- ED ----------------------------------------------------------------------------------
    KORVEX_Z80_INLINE void inFlags(uint8_t v) {
        rF() = static_cast<uint8_t>((rF() & flagC) | szpFlags[v]);
    }
    KORVEX_Z80_INLINE void loadAFromIorR(uint8_t v) {
        rA() = v;
        rF() = static_cast<uint8_t>((rF() & flagC) | szFlags[v] | ((cpu.iff & iffIff2) ? flagPV : 0));
    }

    KORVEX_Z80_INLINE void blockLoad(int step) { // LDI, LDD
        write(de(), read(hl()));
        setHL(static_cast<uint16_t>(hl() + step));
        setDE(static_cast<uint16_t>(de() + step));
        setBC(static_cast<uint16_t>(bc() - 1));
        rF() = static_cast<uint8_t>((rF() & (flagS | flagZ | flagC | flag5 | flag3)) | (bc() ? flagPV : 0));
    }
    KORVEX_Z80_INLINE bool blockCompare(int step) { // CPI, CPD; true on a match
        const uint8_t v = read(hl());
        const unsigned a = rA(), r = a - v;
        setHL(static_cast<uint16_t>(hl() + step));
        setBC(static_cast<uint16_t>(bc() - 1));
        rF() = static_cast<uint8_t>((rF() & flagC) | flagN | szFlags[r & 0xFF] | ((a ^ v ^ r) & flagH) |
                                    (bc() ? flagPV : 0));
        return (r & 0xFF) == 0;
    }
    KORVEX_Z80_INLINE void blockIn(int step, int32_t charged) { // INI, IND
        write(hl(), in(bc(), charged));
        setHL(static_cast<uint16_t>(hl() + step));
        --rB();
        rF() = rB() ? flagN : (flagZ | flagN);
    }
    KORVEX_Z80_INLINE void blockOut(int step, int32_t charged) { // OUTI, OUTD
        --rB();
        const uint8_t v = read(hl());
        out(bc(), v, charged);
        setHL(static_cast<uint16_t>(hl() + step));
        rF() = static_cast<uint8_t>(flagN | (rB() ? 0 : flagZ) | (v + rL() > 255 ? (flagH | flagC) : 0));
    }
    // The end of one pass of a repeating block instruction: charges 16 when `finished`, else 21
    // and leaves PC on the ED byte. Each pass fetches the instruction again, as a one-cycle call
    // does: a block move may overwrite its own opcode.
    KORVEX_Z80_INLINE void blockPass(bool finished) {
        if (finished) {
            left -= 16;
            return;
        }
        left -= 21;
        pc -= 2;
    }
    static constexpr int32_t blockPassCost(bool finished) {
        return finished ? 16 : 21;
    }

    KORVEX_Z80_INLINE void executeEd() {
        const uint8_t op = fetch();
        left -= edCycles[op] + m1;
        const int32_t charged = edCycles[op] + 2 * m1; // by the whole instruction, its fetches included
        switch (op) {
        case 0x40: rB() = in(bc(), charged), inFlags(rB()); break;
        case 0x48: rC() = in(bc(), charged), inFlags(rC()); break;
        case 0x50: rD() = in(bc(), charged), inFlags(rD()); break;
        case 0x58: rE() = in(bc(), charged), inFlags(rE()); break;
        case 0x60: rH() = in(bc(), charged), inFlags(rH()); break;
        case 0x68: rL() = in(bc(), charged), inFlags(rL()); break;
        case 0x70: inFlags(in(bc(), charged)); break;
        case 0x78: rA() = in(bc(), charged), inFlags(rA()); break;
        case 0x41: out(bc(), rB(), charged); break;
        case 0x49: out(bc(), rC(), charged); break;
        case 0x51: out(bc(), rD(), charged); break;
        case 0x59: out(bc(), rE(), charged); break;
        case 0x61: out(bc(), rH(), charged); break;
        case 0x69: out(bc(), rL(), charged); break;
        case 0x79: out(bc(), rA(), charged); break;
        case 0x42: sbc16(bc()); break;
        case 0x52: sbc16(de()); break;
        case 0x62: sbc16(hl()); break;
        case 0x72: sbc16(sp()); break;
        case 0x4A: adc16(bc()); break;
        case 0x5A: adc16(de()); break;
        case 0x6A: adc16(hl()); break;
        case 0x7A: adc16(sp()); break;
        case 0x43: write16(fetch16(), bc()); break;
        case 0x53: write16(fetch16(), de()); break;
        case 0x63: write16(fetch16(), hl()); break;
        case 0x73: write16(fetch16(), sp()); break;
        case 0x4B: setBC(read16(fetch16())); break;
        case 0x5B: setDE(read16(fetch16())); break;
        case 0x6B: setHL(read16(fetch16())); break;
        case 0x7B: sp() = read16(fetch16()); break;
        case 0x44: {
            const uint8_t v = rA();
            rA() = 0;
            rA() = sub8(v, 0);
            break;
        }          // NEG
        case 0x45: // RETN
        case 0x4D: // RETI
            pc = pop();
            cpu.iff = static_cast<uint8_t>((cpu.iff & ~iffIff1) | ((cpu.iff & iffIff2) ? iffIff1 : 0));
            break;
        case 0x46: cpu.iff &= static_cast<uint8_t>(~(iffMode1 | iffMode2)); break;
        case 0x56: cpu.iff = static_cast<uint8_t>((cpu.iff & ~(iffMode1 | iffMode2)) | iffMode1); break;
        case 0x5E: cpu.iff = static_cast<uint8_t>((cpu.iff & ~(iffMode1 | iffMode2)) | iffMode2); break;
        case 0x47: cpu.i = rA(); break;
        case 0x4F: cpu.r = rA(); break;
        case 0x57: loadAFromIorR(cpu.i); break;
        case 0x5F: // LD A,R: R is not counted per fetch; it moves on by the T-states a call with a
                   // budget of 1 has used (only free instructions can precede it in such a call)
            cpu.r = static_cast<uint8_t>((cpu.r & 0x80) | ((cpu.r - (1 - charged)) & 0x7F));
            loadAFromIorR(cpu.r);
            break;
        case 0x67: { // RRD
            const uint8_t v = read(hl());
            write(hl(), static_cast<uint8_t>((rA() << 4) | (v >> 4)));
            rA() = static_cast<uint8_t>((rA() & 0xF0) | (v & 0x0F));
            inFlags(rA());
            break;
        }
        case 0x6F: { // RLD
            const uint8_t v = read(hl());
            write(hl(), static_cast<uint8_t>((v << 4) | (rA() & 0x0F)));
            rA() = static_cast<uint8_t>((rA() & 0xF0) | (v >> 4));
            inFlags(rA());
            break;
        }

        case 0xA0: blockLoad(1); break;
        case 0xA8: blockLoad(-1); break;
        case 0xA1: blockCompare(1); break;
        case 0xA9: blockCompare(-1); break;
        case 0xA2: blockIn(1, charged); break;
        case 0xAA: blockIn(-1, charged); break;
        case 0xA3: blockOut(1, charged); break;
        case 0xAB: blockOut(-1, charged); break;
        case 0xB0:
        case 0xB8:
            blockLoad(op == 0xB0 ? 1 : -1);
            blockPass(bc() == 0);
            break;
        case 0xB1:
        case 0xB9: blockPass(blockCompare(op == 0xB1 ? 1 : -1) || bc() == 0); break;
        case 0xB2:
        case 0xBA: { // the pass is charged before the port access, which then sees its whole cost
            const bool last = rB() == 1;
            blockPass(last);
            blockIn(op == 0xB2 ? 1 : -1, charged + blockPassCost(last));
            break;
        }
        case 0xB3:
        case 0xBB: {
            const bool last = rB() == 1;
            blockPass(last);
            blockOut(op == 0xB3 ? 1 : -1, charged + blockPassCost(last));
            break;
        }

        case 0xFE: // trap: PC is past the two bytes; execution goes on in this call
            publishPosition(charged);
            leave();
            bus.dispatchTrap(cpu);
            reenter();
            countFree();
            break;
        case 0xED: // the second ED starts over
            --pc;
            left += m1; // fetched once: charged when it is read again
            countFree();
            break;
        default:
            if (cpu.reportUnknown) report(UnknownOpcode::ed, op, 0, 2);
            countFree();
            break;
        }
    }

    // Prefixed no-ops, undefined opcodes and the trap are free, and a call ends only after an
    // instruction that costs something: without a bound, a free jump onto itself (DD C3 00 50 at
    // 0x5000) would never return. Every free instruction reports here.
    KORVEX_Z80_INLINE void countFree() {
        countFreeFrom(left);
    }

    // The same for a free instruction that moved cyclesLeft from `before` to its current value
    // (a free EI or DI).
    KORVEX_Z80_INLINE void countFreeFrom(int32_t before) {
        if (call.chain > 0 && before == call.freeLeft) {
            if (++call.chain >= freeChainLimit) {
                left -= freeChainCost;
                call.chain = 0;
                return;
            }
        } else {
            call.chain = 1;
        }
        call.freeLeft = left;
    }

    // ---- Loop --------------------------------------------------------------------------------
    // The call's end: everything back in CpuState, as around a call out; returns what is left.
    KORVEX_Z80_INLINE int32_t finish() {
        leave();
        return left;
    }
    KORVEX_Z80_INLINE void run() {
        do {
            while (left > 0) executeBase(fetch());
        } while (resume());
    }
    // Once the budget is spent: finishes an EI window or a stop. True when the call goes on.
    KORVEX_Z80_INLINE bool resume() {
        if (!call.settling) [[likely]] // no EI window is open (calls start outside one) nor a stop
            return false;
        call.settling = false;
        if (cpu.iff & iffEiPending) {
            // Finish the EI: the instruction after it has run; charge both to the call.
            cpu.iff = static_cast<uint8_t>((cpu.iff & ~iffEiPending) | iffIff1);
            left += cpu.cyclesSaved - 1;
            call.chain = 0; // a one-cycle call ends here
        }
        if (call.stopping) { // what is left of the budget goes back to the caller
            left += call.held;
            call.held = 0;
            call.stopping = false;
            return false;
        }
        return left > 0;
    }
};

// A call that works on CpuState (`copied` false) or on a copy of its main registers.
template <bool m1Wait, bool copied, class Bus>
KORVEX_Z80_INLINE int32_t executeCall(CpuState& cpu, Bus& bus, int32_t budget) {
    CallState call{budget};
    Core<Bus, m1Wait, copied> core{cpu, bus, budget, cpu.pc, call};
    core.loadRegisters();
    core.run();
    return core.finish();
}

#if KORVEX_Z80_THREADED
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic" // label addresses and computed gotos
// A long call, out of line: the copying core's registers are not the one-instruction calls'.
// Threaded: each opcode's case ends with the dispatch of the next instruction, an indirect jump
// of its own, which the host predicts from the opcode before it; one jump shared by every opcode
// (a switch in a loop) is mispredicted far more often. A chain of gotos, not a loop: the first
// dispatch and the end of the budget are at the top, the 256 opcodes below the return.
template <bool m1Wait, class Bus>
KORVEX_Z80_NOINLINE int32_t executeLongCall(CpuState& cpu, Bus& bus, int32_t budget) {
    CallState call{budget};
    Core<Bus, m1Wait, true> core{cpu, bus, budget, cpu.pc, call};
    core.loadRegisters();
#define KORVEX_Z80_THREAD(n)                                                                                 \
    op_##n : core.template executeOpcode<n>();                                                               \
    if (core.left <= 0) [[unlikely]]                                                                         \
        goto spent;                                                                                          \
    goto* next[core.fetch()];
    // clang-format off
#define KORVEX_Z80_ROW(h, f)                                                                                 \
    f(0x##h##0) f(0x##h##1) f(0x##h##2) f(0x##h##3) f(0x##h##4) f(0x##h##5) f(0x##h##6) f(0x##h##7)          \
    f(0x##h##8) f(0x##h##9) f(0x##h##A) f(0x##h##B) f(0x##h##C) f(0x##h##D) f(0x##h##E) f(0x##h##F)
#define KORVEX_Z80_ALL(f)                                                                                    \
    KORVEX_Z80_ROW(0, f) KORVEX_Z80_ROW(1, f) KORVEX_Z80_ROW(2, f) KORVEX_Z80_ROW(3, f)                      \
    KORVEX_Z80_ROW(4, f) KORVEX_Z80_ROW(5, f) KORVEX_Z80_ROW(6, f) KORVEX_Z80_ROW(7, f)                      \
    KORVEX_Z80_ROW(8, f) KORVEX_Z80_ROW(9, f) KORVEX_Z80_ROW(A, f) KORVEX_Z80_ROW(B, f)                      \
    KORVEX_Z80_ROW(C, f) KORVEX_Z80_ROW(D, f) KORVEX_Z80_ROW(E, f) KORVEX_Z80_ROW(F, f)
    // clang-format on
#define KORVEX_Z80_ADDRESS(n) &&op_##n,
    static const void* const next[256] = {KORVEX_Z80_ALL(KORVEX_Z80_ADDRESS)};
start:
    if (core.left > 0) goto* next[core.fetch()];
spent:
    if (core.resume()) goto start;
    return core.finish();
    KORVEX_Z80_ALL(KORVEX_Z80_THREAD)
#undef KORVEX_Z80_ADDRESS
#undef KORVEX_Z80_ALL
#undef KORVEX_Z80_ROW
#undef KORVEX_Z80_THREAD
}
#pragma GCC diagnostic pop
#else
// Out of line: the copying core's registers are not the one-instruction calls'.
template <bool m1Wait, class Bus>
KORVEX_Z80_NOINLINE int32_t executeLongCall(CpuState& cpu, Bus& bus, int32_t budget) {
    return executeCall<m1Wait, true>(cpu, bus, budget);
}
#endif

// cpuExecute's body, for a bus that inlines it (the machine's run loop).
template <bool m1Wait, class Bus> KORVEX_Z80_INLINE int32_t execute(CpuState& cpu, Bus& bus, int32_t budget) {
    if (budget <= 0) {
        cpu.cyclesLeft = budget;
        return budget;
    }
    if (budget < copyingBudget) return executeCall<m1Wait, false>(cpu, bus, budget);
    // Halted on its HALT, outside the EI window: the HALT fetched again would spend the whole
    // budget and change nothing else, so the registers need not be copied. An idle machine
    // spends most of its calls here. (A short call runs the HALT as it comes.)
    if ((cpu.iff & (iffHalted | iffEiPending)) == iffHalted && bus.readMemory(cpu.pc) == 0x76) {
        cpu.cyclesSaved = 0;
        cpu.cyclesLeft = 0;
        return 0;
    }
    return executeLongCall<m1Wait>(cpu, bus, budget);
}

} // namespace z80detail

template <bool m1Wait, Z80Bus Bus>
KORVEX_Z80_ENTRY int32_t cpuExecute(CpuState& cpu, Bus& bus, int32_t budget) {
    return z80detail::execute<m1Wait>(cpu, bus, budget);
}

template <Z80Bus Bus> void cpuInterrupt(CpuState& cpu, Bus& bus, uint16_t request) {
    if (cpu.iff & iffHalted) { // resume after the HALT, whether or not the request is taken
        cpu.iff &= static_cast<uint8_t>(~iffHalted);
        ++cpu.pc;
    }
    if (request != nmiRequest && !(cpu.iff & iffIff1)) return; // not latched: lost
    bus.writeMemory(--cpu.sp, static_cast<uint8_t>(cpu.pc >> 8));
    bus.writeMemory(--cpu.sp, static_cast<uint8_t>(cpu.pc));
    if (request == nmiRequest) {
        cpu.iff &= static_cast<uint8_t>(~(iffIff1 | iffEiPending));
        cpu.pc = 0x0066;
        return;
    }
    cpu.iff &= static_cast<uint8_t>(~(iffIff1 | iffIff2 | iffEiPending));
    const uint8_t data = static_cast<uint8_t>(request);
    if (cpu.iff & iffMode2) {
        const uint16_t vector = static_cast<uint16_t>((cpu.i << 8) | data);
        cpu.pc = static_cast<uint16_t>(bus.readMemory(vector) |
                                       (bus.readMemory(static_cast<uint16_t>(vector + 1)) << 8));
    } else if (cpu.iff & iffMode1) {
        cpu.pc = 0x0038;
    } else if ((data & 0xC7) == 0xC7) { // mode 0: only an RST on the bus goes anywhere
        cpu.pc = data & 0x38;
    }
}

} // namespace korvex
