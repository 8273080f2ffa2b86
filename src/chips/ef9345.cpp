#include "chips/ef9345.h"

#include <algorithm>

#include "chips/render.h"

namespace korvex {

namespace {

enum class Op : uint8_t {
    none,
    krfWrite,
    krgWrite,
    krfRead,
    clearPage,
    octWriteMain,
    octWriteAux,
    octReadMain,
    octReadAux,
    write80,
    read80,
    indWrite,
    indReadRom,
    indRead,
    iny,
    move,
};

struct Command {
    Op op = Op::none;
    bool increment = false;
    int32_t busy = 0;
};

// The implemented commands by code; every other code is Op::none.
constexpr std::array<Command, 256> commandTable = [] {
    std::array<Command, 256> table{};
    auto set = [&](int code, Op op, bool increment, int32_t busy) { table[code] = {op, increment, busy}; };
    set(0x00, Op::krfWrite, false, 16);
    set(0x01, Op::krfWrite, true, 16);
    set(0x02, Op::krgWrite, false, 22);
    set(0x03, Op::krgWrite, true, 22);
    set(0x08, Op::krfRead, false, 30);
    set(0x09, Op::krfRead, true, 30);
    // KRG read loads R3 as well, as the chip does: the same as KRF read.
    set(0x0A, Op::krfRead, false, 30);
    set(0x0B, Op::krfRead, true, 30);
    // CLF (24 bits) and CLG (16 bits): the busy time is computed per character.
    set(0x05, Op::clearPage, false, 0);
    set(0x07, Op::clearPage, false, 0);
    set(0x30, Op::octWriteMain, false, 16);
    set(0x31, Op::octWriteMain, true, 16);
    set(0x34, Op::octWriteAux, false, 16);
    set(0x35, Op::octWriteAux, true, 16);
    set(0x38, Op::octReadMain, false, 18);
    set(0x39, Op::octReadMain, true, 18);
    set(0x3C, Op::octReadAux, false, 18);
    set(0x3D, Op::octReadAux, true, 18);
    set(0x50, Op::write80, false, 50);
    set(0x51, Op::write80, true, 50);
    set(0x58, Op::read80, false, 46);
    set(0x59, Op::read80, true, 46);
    for (int code : {0x81, 0x82, 0x83, 0x84, 0x87}) set(code, Op::indWrite, false, 8);
    set(0x88, Op::indReadRom, false, 14);
    for (int code : {0x89, 0x8A, 0x8B, 0x8C, 0x8F}) set(code, Op::indRead, false, 14);
    set(0xB0, Op::iny, false, 8);
    // Block moves: the busy time is computed per character.
    for (int high : {0xD0, 0xE0, 0xF0})
        for (int low : {0x5, 0x6, 0x9, 0xA}) set(high | low, Op::move, false, 0);
    return table;
}();

uint8_t* indirectRegister(Ef9345State& chip, int number) {
    switch (number) {
    case 1: return &chip.tgs;
    case 2: return &chip.mat;
    case 3: return &chip.pat;
    case 4: return &chip.dor;
    case 7: return &chip.ror;
    default: return nullptr;
    }
}

uint8_t& mainRowByte(Ef9345State& chip) {
    return chip.r[6];
}
uint8_t& mainColumnByte(Ef9345State& chip) {
    return chip.r[7];
}
uint8_t& auxColumnByte(Ef9345State& chip) {
    return chip.r[5];
}

uint32_t mainAddress(const Ef9345State& chip) {
    return pointerAddress(chip.r[6], chip.r[7]);
}
uint32_t auxAddress(const Ef9345State& chip) {
    return pointerAddress(chip.r[4], chip.r[5]);
}

// Row 1 of an even and an odd block is one buffer in the chip's memory (its address transcoding):
// the odd block's row 1 ignores column bit 3, and the even block's columns with bit 3 set lie in
// it. A write goes to every address of the byte, so that each reads back what the chip's would.
void storeVram(Ef9345State& chip, uint32_t address, uint8_t value) {
    const uint32_t at = vramIndex(address);
    const bool oddBlock = at & 0x800;
    if (((at >> 6) & 0x1F) != 1 || (!oddBlock && !(at & 0x08))) {
        chip.vram[at] = value;
        return;
    }
    const uint32_t shared = (at & ~0x800u & ~0x3Fu) | (at & 0x37);
    chip.vram[shared | 0x08] = value;  // the even block's column
    chip.vram[shared | 0x800] = value; // the odd block's two columns
    chip.vram[shared | 0x808] = value;
}

// Column 39 steps to 0; an out-of-range column 40-63 steps to 1-24. Bits 6-7 stay.
void columnStep(uint8_t& x) {
    int column = (x & 0x3F) + 1;
    if (column >= 40) column = (x & 0x3F) - 39;
    x = static_cast<uint8_t>((x & 0xC0) | column);
}

void mainColumnStep(Ef9345State& chip) {
    columnStep(mainColumnByte(chip));
    if (chip.mainAtColumn39) chip.xWrapped = true;
}

void auxColumnStep(Ef9345State& chip) {
    columnStep(auxColumnByte(chip));
    if (chip.auxAtColumn39) chip.xWrapped = true;
}

// Row 31 steps to 8, past the service rows.
void mainRowStep(Ef9345State& chip) {
    uint8_t& y = mainRowByte(chip);
    int row = (y & 0x1F) + 1;
    if (row == 32) row = 8;
    y = static_cast<uint8_t>((y & 0xE0) | row);
}

// The steps of OCT through MP with increment: a row step when the column wrapped to 0.
void mainOctetStep(Ef9345State& chip) {
    mainColumnStep(chip);
    if ((mainColumnByte(chip) & 0x3F) == 0) mainRowStep(chip);
}

void step80(Ef9345State& chip) {
    uint8_t& x = mainColumnByte(chip);
    if (!(x & 0x80)) {
        x |= 0x80;
    } else {
        x &= 0x7F;
        mainColumnStep(chip);
    }
}

// Character generator address of MP: the row of R6 as it stands (the ROM has its codes 0-31 in
// rows 0-7, which video RAM folds), R7's set bits; R6 bit 5 reaches past the 8 KB of the ROM.
uint32_t romAddress(const Ef9345State& chip) {
    const uint8_t x = chip.r[7], y = chip.r[6];
    return (x & 0x3Fu) + (y & 0x1Fu) * 64 + ((x & 0x80) ? 0x800u : 0) + ((x & 0x40) ? 0x1000u : 0) +
           ((y & 0x20) ? 0x2000u : 0);
}

// Nothing answers past the character generator: the bus reads all ones.
uint8_t romByte(const Ef9345State& chip, uint32_t address) {
    return address < characterRomSize ? chip.characterRom[address] : 0xFF;
}

void blockMove(Ef9345State& chip, uint8_t code) {
    const int bytes = (code >> 4) - 0xC; // D: 1, E: 2, F: 3
    const int low = code & 0x0F;
    const bool fromMain = low == 0x5 || low == 0x6;
    const bool endsAtRow = low == 0x5 || low == 0x9;
    chip.busyCycles = 8;
    for (int count = 1280; count > 0; --count) {
        const uint32_t source = fromMain ? mainAddress(chip) : auxAddress(chip);
        const uint32_t destination = fromMain ? auxAddress(chip) : mainAddress(chip);
        chip.busyCycles += 16 * bytes;
        for (int i = 0; i < bytes; ++i)
            storeVram(chip, destination + i * 0x800u, vramAt(chip, source + i * 0x800u));
        if (fromMain) {
            mainColumnStep(chip);
            auxColumnStep(chip);
        } else {
            auxColumnStep(chip);
            mainColumnStep(chip);
        }
        if ((auxColumnByte(chip) & 0x3F) == 0 && endsAtRow) return;
        if ((mainColumnByte(chip) & 0x3F) == 0) {
            if (endsAtRow) return;
            mainRowStep(chip);
        }
    }
}

// CLF (0x05) and CLG (0x07): R1, R2 (and R3 for CLF) written from MP on, MP stepping as OCT with
// increment does. The chip's clear runs on, row 31 on to row 8, until a NOP stops it: here it
// stops when every row 8-31 is written, that is back where it started, or after the service rows
// and a whole turn when it started in them or on a column past 39. The time, 8 + 16 cycles per
// character, is an estimate at the pace of KRF writes.
void clearPage(Ef9345State& chip, bool threeBytes) {
    const uint8_t startY = mainRowByte(chip), startX = mainColumnByte(chip);
    chip.busyCycles = 8;
    for (int count = 32 * 40; count > 0; --count) {
        const uint32_t mp = mainAddress(chip);
        storeVram(chip, mp, chip.r[1]);
        storeVram(chip, mp + 0x800, chip.r[2]);
        if (threeBytes) storeVram(chip, mp + 0x1000, chip.r[3]);
        chip.busyCycles += 16;
        mainOctetStep(chip);
        if (mainRowByte(chip) == startY && mainColumnByte(chip) == startX) return;
    }
}

} // namespace

void ef9345Execute(Ef9345State& chip, Renderer& renderer) {
    const uint8_t code = chip.r[0];
    chip.xWrapped = chip.mainAtColumn39 = chip.auxAtColumn39 = false;
    if ((code & 0xF0) == 0x30 && (chip.r[5] & 0x3F) == 39) chip.auxAtColumn39 = true;
    if (code < 0x80 && (chip.r[7] & 0x3F) == 39) chip.mainAtColumn39 = true;

    const Command command = commandTable[code];
    if (command.op == Op::none) return;
    if (command.op == Op::move) {
        blockMove(chip, code);
        return;
    }
    if (command.op == Op::clearPage) {
        clearPage(chip, code == 0x05);
        return;
    }
    chip.busyCycles = command.busy;

    const uint32_t mp = mainAddress(chip);
    switch (command.op) {
    case Op::krfWrite: storeVram(chip, mp + 0x1000, chip.r[3]); [[fallthrough]];
    case Op::krgWrite:
        storeVram(chip, mp, chip.r[1]);
        storeVram(chip, mp + 0x800, chip.r[2]);
        if (command.increment) mainColumnStep(chip);
        break;
    case Op::krfRead:
        chip.r[3] = vramAt(chip, mp + 0x1000);
        chip.r[1] = vramAt(chip, mp);
        chip.r[2] = vramAt(chip, mp + 0x800);
        if (command.increment) mainColumnStep(chip);
        break;
    case Op::octWriteMain:
        storeVram(chip, mp, chip.r[1]);
        if (command.increment) mainOctetStep(chip);
        break;
    case Op::octReadMain:
        chip.r[1] = vramAt(chip, mp);
        if (command.increment) mainOctetStep(chip);
        break;
    case Op::octWriteAux:
        storeVram(chip, auxAddress(chip), chip.r[1]);
        if (command.increment) auxColumnStep(chip);
        break;
    case Op::octReadAux:
        chip.r[1] = vramAt(chip, auxAddress(chip));
        if (command.increment) auxColumnStep(chip);
        break;
    case Op::write80: {
        storeVram(chip, mp, chip.r[1]);
        // Both characters of a column pair share one attribute byte, two districts above the first.
        if (mp & 0x800) {
            const uint32_t shared = mp + 0x800;
            storeVram(chip, shared, static_cast<uint8_t>((vramAt(chip, shared) & 0xF0) | (chip.r[3] & 0x0F)));
        } else {
            const uint32_t shared = mp + 0x1000;
            storeVram(chip, shared, static_cast<uint8_t>((vramAt(chip, shared) & 0x0F) | (chip.r[3] & 0xF0)));
        }
        if (command.increment) step80(chip);
        break;
    }
    case Op::read80:
        chip.r[1] = vramAt(chip, mp);
        chip.r[3] = vramAt(chip, (mp & 0x800) ? mp + 0x800 : mp + 0x1000);
        if (command.increment) step80(chip);
        break;
    case Op::indWrite:
        *indirectRegister(chip, code & 7) = chip.r[1];
        configureDisplay(renderer, chip);
        break;
    case Op::indReadRom: chip.r[1] = romByte(chip, romAddress(chip)); break;
    case Op::indRead: chip.r[1] = *indirectRegister(chip, code & 7); break;
    case Op::iny: mainRowStep(chip); break;
    case Op::none:
    case Op::clearPage:
    case Op::move: break;
    }
}

void ef9345Write(Ef9345State& chip, Renderer& renderer, uint8_t address, uint8_t value) {
    if ((address & 0xF0) != 0x20) return;
    chip.r[address & 7] = value;
    if (address & 0x08) ef9345Execute(chip, renderer);
}

uint8_t ef9345Read(Ef9345State& chip, Renderer& renderer, uint8_t address) {
    if ((address & 0xF0) != 0x20) return 0x80;
    chip.status = static_cast<uint8_t>((chip.busyCycles > 0 ? 0x80 : 0) | (chip.xWrapped ? 0x40 : 0) |
                                       (chip.mainAtColumn39 ? 0x20 : 0) | (chip.auxAtColumn39 ? 0x10 : 0) |
                                       (chip.displayActive ? 0x04 : 0));
    const uint8_t result = (address & 7) == 0 ? chip.status : chip.r[address & 7];
    if (address & 0x08) ef9345Execute(chip, renderer);
    return result;
}

void ef9345Reset(Ef9345State& chip, Renderer& renderer,
                 const std::array<uint8_t, characterRomSize>& characterRom) {
    chip.vram.fill(0);
    chip.characterRom = characterRom;
    buildCharacterSets(renderer, chip);
    chip.r.fill(0);
    chip.tgs = chip.mat = chip.pat = chip.dor = chip.ror = 0;
    chip.xWrapped = chip.mainAtColumn39 = chip.auxAtColumn39 = chip.displayActive = false;
    renderer.monochromeView = false;
    forgetDrawnCells(renderer);
    configureDisplay(renderer, chip);
}

} // namespace korvex
