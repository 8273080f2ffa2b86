#include "libretro/core_state.h"

#include <algorithm>
#include <cstring>

#include "driver/sound.h"
#include "formats/byte_order.h"
#include "machine/snapshot.h"
#include "machine/typing.h"

namespace korvex::libretro {

namespace {

constexpr size_t preambleSize = 12; // magic, version, snapshot length

// The run state after the snapshot, written and read field by field in one order (`Fields`), so
// that the writer and the reader cannot disagree.
struct RunState {
    // Processor.
    int32_t cyclesLeft, cyclesSaved, cyclesBeforeEi, busCycles, stopRequested;
    // Time bases.
    int32_t frameCycles, framePeriod, bandCycles, bandPeriod, bandIndex, speakerSum;
    int64_t cycleCount;
    std::array<uint8_t, 256> ioPorts;
    int32_t speakerLevel, m1Wait;
    // EF9345 and renderer.
    int32_t busyCycles, xWrapped, mainAtColumn39, auxAtColumn39, displayActive;
    int32_t flashFrames, cursorPhase, characterPhase;
    std::array<uint8_t, textColumns> sizeCodes;
    // Tape deck.
    int32_t medium, motor, outputLevel, recording, protectionWarned, endWarned, stallCycles, actualSpeed;
    int32_t sampleRate, sampleBits;
    int64_t clockCycle, clockRemainder;
    // SD card interface.
    int32_t sdAddress, mosi, lastClock, idle, bitCount, shiftIn, shiftOut, commandLength, responseCountdown,
        dataCountdown;
    std::array<uint8_t, sdCommandSize> command;
    // Typing.
    int32_t typingSource, typingState, pending, awaitingPrompt, stepLimit;
    int64_t typingLength, typingPosition, promptWatched, lastRoutineCall, pollingSince;
    // Frame driver and core.
    int32_t overshoot;
    int64_t silentCycles;
    int32_t tapeIndex;
};

class Writer {
  public:
    explicit Writer(std::span<uint8_t> out) : out_(out) {}
    void field(const int32_t& value) { put32(static_cast<uint32_t>(value)); }
    void field(const int64_t& value) {
        put32(static_cast<uint32_t>(value));
        put32(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
    }
    template <size_t n> void field(const std::array<uint8_t, n>& bytes) {
        std::memcpy(out_.data() + at_, bytes.data(), n);
        at_ += n;
    }
    size_t used() const { return at_; }

  private:
    void put32(uint32_t value) {
        writeLittle32(out_.data() + at_, value);
        at_ += 4;
    }
    std::span<uint8_t> out_;
    size_t at_ = 0;
};

class Reader {
  public:
    explicit Reader(std::span<const uint8_t> in) : in_(in) {}
    void field(int32_t& value) { value = static_cast<int32_t>(get32()); }
    void field(int64_t& value) {
        const uint64_t low = get32();
        value = static_cast<int64_t>(low | static_cast<uint64_t>(get32()) << 32);
    }
    template <size_t n> void field(std::array<uint8_t, n>& bytes) {
        if (!take(n)) return;
        std::memcpy(bytes.data(), in_.data() + at_ - n, n);
    }
    bool ok() const { return ok_; }

  private:
    bool take(size_t n) {
        if (!ok_ || in_.size() - at_ < n) return ok_ = false;
        at_ += n;
        return true;
    }
    uint32_t get32() { return take(4) ? readLittle32(in_.data() + at_ - 4) : 0; }
    std::span<const uint8_t> in_;
    size_t at_ = 0;
    bool ok_ = true;
};

template <class Io, class State> void fields(Io& io, State& s) {
    for (auto* value :
         {&s.cyclesLeft, &s.cyclesSaved, &s.cyclesBeforeEi, &s.busCycles, &s.stopRequested, &s.frameCycles,
          &s.framePeriod, &s.bandCycles, &s.bandPeriod, &s.bandIndex, &s.speakerSum})
        io.field(*value);
    io.field(s.cycleCount);
    io.field(s.ioPorts);
    for (auto* value :
         {&s.speakerLevel, &s.m1Wait, &s.busyCycles, &s.xWrapped, &s.mainAtColumn39, &s.auxAtColumn39,
          &s.displayActive, &s.flashFrames, &s.cursorPhase, &s.characterPhase})
        io.field(*value);
    io.field(s.sizeCodes);
    for (auto* value : {&s.medium, &s.motor, &s.outputLevel, &s.recording, &s.protectionWarned, &s.endWarned,
                        &s.stallCycles, &s.actualSpeed, &s.sampleRate, &s.sampleBits})
        io.field(*value);
    io.field(s.clockCycle);
    io.field(s.clockRemainder);
    for (auto* value : {&s.sdAddress, &s.mosi, &s.lastClock, &s.idle, &s.bitCount, &s.shiftIn, &s.shiftOut,
                        &s.commandLength, &s.responseCountdown, &s.dataCountdown})
        io.field(*value);
    io.field(s.command);
    for (auto* value : {&s.typingSource, &s.typingState, &s.pending, &s.awaitingPrompt, &s.stepLimit})
        io.field(*value);
    for (auto* value :
         {&s.typingLength, &s.typingPosition, &s.promptWatched, &s.lastRoutineCall, &s.pollingSince})
        io.field(*value);
    io.field(s.overshoot);
    io.field(s.silentCycles);
    io.field(s.tapeIndex);
}

size_t runStateSize() {
    static const size_t size = [] {
        static std::array<uint8_t, 4096> scratch;
        RunState state{};
        Writer writer(scratch);
        fields(writer, state);
        return writer.used();
    }();
    return size;
}

RunState captureRunState(const FrameDriver& driver, const CoreExtras& extras) {
    const Machine& m = driver.machine;
    RunState s{};
    s.cyclesLeft = m.cpu.cyclesLeft;
    s.cyclesSaved = m.cpu.cyclesSaved;
    s.cyclesBeforeEi = m.cpu.cyclesBeforeEi;
    s.busCycles = m.cpu.busCycles;
    s.stopRequested = m.cpu.stopRequested;
    s.frameCycles = m.clock.frameCycles;
    s.framePeriod = m.clock.framePeriod;
    s.bandCycles = m.clock.bandCycles;
    s.bandPeriod = m.clock.bandPeriod;
    s.bandIndex = m.clock.bandIndex;
    s.speakerSum = m.clock.speakerSum;
    s.cycleCount = m.cycleCount;
    s.ioPorts = portBytes(m); // the inputs where the state has always kept them: in their ports
    s.speakerLevel = m.speakerLevel;
    s.m1Wait = m.m1Wait;
    s.busyCycles = m.ef9345.busyCycles;
    s.xWrapped = m.ef9345.xWrapped;
    s.mainAtColumn39 = m.ef9345.mainAtColumn39;
    s.auxAtColumn39 = m.ef9345.auxAtColumn39;
    s.displayActive = m.ef9345.displayActive;
    s.flashFrames = m.renderer.flashFrames;
    s.cursorPhase = m.renderer.cursorPhase;
    s.characterPhase = m.renderer.characterPhase;
    s.sizeCodes = m.renderer.sizeCodes;
    const TapeState& tape = m.tape;
    s.medium = static_cast<int32_t>(tape.medium);
    s.motor = tape.motor;
    s.outputLevel = tape.outputLevel;
    s.recording = tape.recording;
    s.protectionWarned = tape.protectionWarned;
    s.endWarned = tape.endWarned;
    s.stallCycles = tape.stallCycles;
    s.actualSpeed = tape.actualSpeed;
    s.sampleRate = tape.sampleRate;
    s.sampleBits = tape.sampleBits;
    s.clockCycle = tape.clockCycle;
    s.clockRemainder = tape.clockRemainder;
    const SdCard& sd = m.sd;
    s.sdAddress = sd.address;
    s.mosi = sd.mosi;
    s.lastClock = sd.lastClock;
    s.idle = sd.idle;
    s.bitCount = sd.bitCount;
    s.shiftIn = sd.shiftIn;
    s.shiftOut = sd.shiftOut;
    s.commandLength = sd.commandLength;
    s.responseCountdown = sd.responseCountdown;
    s.dataCountdown = sd.dataCountdown;
    s.command = sd.command;
    const TypingText& typing = driver.driver.session().typing;
    const bool typingOn = typing.text != nullptr && extras.typing != TypingSource::none;
    s.typingSource = typingOn ? static_cast<int32_t>(extras.typing) : 0;
    s.typingState = typingOn ? static_cast<int32_t>(typing.state) : 0;
    s.pending = typingOn ? typing.pending : -1;
    s.awaitingPrompt = typingOn && typing.awaitingPrompt;
    s.stepLimit = typing.stepLimit;
    s.typingLength = typingOn ? static_cast<int64_t>(typing.length) : 0;
    s.typingPosition = typingOn ? static_cast<int64_t>(typing.position) : 0;
    s.promptWatched = typing.promptWatched;
    s.lastRoutineCall = typing.lastRoutineCall;
    s.pollingSince = typing.pollingSince;
    s.overshoot = driver.driver.pump.overshoot;
    s.silentCycles = driver.driver.silentCycles;
    s.tapeIndex = extras.tapeIndex;
    return s;
}

// More than a slice runs past its time: an instruction and an interrupt's response, with room.
constexpr int32_t carriedOvershootLimit = 256;

bool flag(int32_t value) {
    return value == 0 || value == 1;
}

// The ranges the run loop and the chips rely on; anything else is a damaged or foreign state.
std::string checkRunState(const RunState& s, const StateSources& sources, const SnapshotImage& image) {
    if (s.framePeriod <= 0 || s.bandPeriod <= 0 || s.bandIndex < 0 || s.bandIndex >= displayBands ||
        s.frameCycles < 0 || s.bandCycles < 0 || s.cycleCount < 0)
        return "invalid time bases";
    if (!flag(s.stopRequested) || !flag(s.m1Wait) || !flag(s.xWrapped) || !flag(s.mainAtColumn39) ||
        !flag(s.auxAtColumn39) || !flag(s.displayActive) || !flag(s.cursorPhase) || !flag(s.characterPhase) ||
        !flag(s.motor) || !flag(s.recording) || !flag(s.protectionWarned) || !flag(s.endWarned) ||
        !flag(s.actualSpeed) || !flag(s.idle) || !flag(s.awaitingPrompt) || !flag(s.speakerLevel))
        return "invalid flag";
    if (s.flashFrames < 0 || s.flashFrames >= 2 * flashStepFrames) return "invalid flash divider";
    if (s.medium != static_cast<int32_t>(TapeMedium::bytes) &&
        s.medium != static_cast<int32_t>(TapeMedium::signal))
        return "invalid tape medium";
    if (s.sampleRate <= 0 || (s.sampleBits != 8 && s.sampleBits != 16)) return "invalid recording format";
    if (s.clockCycle < -1 || s.clockRemainder < 0) return "invalid tape clock";
    if (s.commandLength < 0 || s.commandLength > sdCommandSize || s.bitCount < 0 || s.bitCount > 8 ||
        s.sdAddress < 0 || s.shiftIn < 0 || s.shiftIn > 255 || s.shiftOut < 0 || s.shiftOut > 255 ||
        !flag(s.mosi) || !flag(s.lastClock))
        return "invalid SD interface state";
    if (s.typingSource < 0 || s.typingSource > 2 || s.typingState < 0 || s.typingState > 1 ||
        s.pending < -1 || s.pending > 255 ||
        (s.stepLimit != typingStepPerKey && s.stepLimit != typingStepPerLine))
        return "invalid typing state";
    if (s.typingSource != 0) {
        const std::string& text = s.typingSource == static_cast<int32_t>(TypingSource::autoload)
                                      ? sources.autoloadText
                                      : sources.listingText;
        if (s.typingLength != static_cast<int64_t>(text.size()) || s.typingPosition < 0 ||
            s.typingPosition > s.typingLength)
            return "the state types a text this content does not have";
    }
    // What the slices carry from one call to the next: beyond these the machine would stand still
    // for hours (a typing silence of a huge count, an overshoot no instruction leaves) or run a
    // slice of as long (a negative one).
    const int32_t slice = cyclesPerSample(image.frequencyKHz);
    if (s.overshoot < 0 || s.overshoot > carriedOvershootLimit || s.silentCycles < 0 ||
        s.silentCycles >= slice)
        return "invalid run carry-over";
    if (s.tapeIndex < -1 || s.tapeIndex >= static_cast<int32_t>(sources.tapePaths.size()))
        return "the state names a tape this content does not have";
    if (image.tapeLoaded && s.tapeIndex < 0) return "the state's tape is not one of this content";
    return {};
}

} // namespace

size_t stateSize(size_t tapeRoom) {
    return preambleSize + snapshotHeaderSize + tapeRoom + runStateSize();
}

bool saveState(const FrameDriver& driver, const CoreExtras& extras, std::span<uint8_t> out) {
    const std::vector<uint8_t> snapshot = serializeSnapshot(driver.machine, driver.driver.session(), false);
    const size_t runSize = runStateSize();
    if (out.size() < preambleSize + snapshot.size() + runSize) return false;
    std::fill(out.begin(), out.end(), uint8_t{0});
    writeLittle32(out.data(), stateMagic);
    writeLittle32(out.data() + 4, stateVersion);
    writeLittle32(out.data() + 8, static_cast<uint32_t>(snapshot.size()));
    std::copy(snapshot.begin(), snapshot.end(), out.begin() + preambleSize);
    RunState run = captureRunState(driver, extras);
    Writer writer(out.subspan(preambleSize + snapshot.size(), runSize));
    fields(writer, run);
    return true;
}

bool loadState(FrameDriver& driver, CoreExtras& extras, const StateSources& sources,
               std::span<const uint8_t> state, std::string& error) {
    if (state.size() < preambleSize || readLittle32(state.data()) != stateMagic) {
        error = "not a save state of this core";
        return false;
    }
    if (readLittle32(state.data() + 4) != stateVersion) {
        error = "a save state of another version of the core";
        return false;
    }
    const size_t snapshotLength = readLittle32(state.data() + 8);
    if (snapshotLength > state.size() - preambleSize ||
        state.size() - preambleSize - snapshotLength < runStateSize()) {
        error = "the save state is truncated";
        return false;
    }
    SnapshotImage image;
    const SnapshotResult parsed = parseSnapshot(state.subspan(preambleSize, snapshotLength), image);
    if (!parsed) {
        error = parsed.error;
        return false;
    }
    RunState s{};
    Reader reader(state.subspan(preambleSize + snapshotLength));
    fields(reader, s);
    if (!reader.ok()) {
        error = "the save state is truncated";
        return false;
    }
    if (std::string why = checkRunState(s, sources, image); !why.empty()) {
        error = why;
        return false;
    }

    Machine& m = driver.machine;
    // The settings that shape the machine; the ROM is chosen again only when they changed.
    const int32_t ramSize = (image.ramTop - 0x7FFF) / 0x4000;
    Session& session = driver.driver.session();
    if (static_cast<RomChoice>(image.romChoice) != session.options.romChoice ||
        image.ramTop != m.memory.ramTop || image.frequencyKHz != session.options.frequencyKHz) {
        session.options.romChoice = static_cast<RomChoice>(image.romChoice);
        session.options.frequencyKHz = image.frequencyKHz;
        configureHardware(m, session);
        setRamSize(m, session, ramSize);
        m.selectRom();
        m.updateBandPeriod();
    }
    std::copy(image.ram.begin(), image.ram.end(), m.memory.ram.begin());
    std::copy(image.vram.begin(), image.vram.end(), m.ef9345.vram.begin());
    loadRegisterBlock(m.cpu, image.registers.data());
    Ef9345State& chip = m.ef9345;
    std::copy_n(image.videoRegisters.begin(), chip.r.size(), chip.r.begin());
    chip.tgs = image.videoRegisters[8];
    chip.mat = image.videoRegisters[9];
    chip.pat = image.videoRegisters[10];
    chip.dor = image.videoRegisters[11];
    chip.ror = image.videoRegisters[12];
    chip.status = image.videoStatus;
    m.renderer.palette = image.palette;

    // The tape: its bytes are laid in again only when they differ from the deck's.
    TapeState& tape = m.tape;
    if (!image.tapeLoaded) {
        tape.loaded = false;
        tape.data.reset();
        tape.length = tape.capacity = tape.position = 0;
        tape.path.clear();
    } else {
        const std::span<const uint8_t> held = tape.bytes();
        const std::string& path = sources.tapePaths[static_cast<size_t>(s.tapeIndex)];
        if (!tape.loaded || tape.path != path || held.size() != image.tape.size() ||
            !std::equal(held.begin(), held.end(), image.tape.begin())) {
            tape.path = path;
            if (!replaceTapeData(tape, image.tape)) {
                error = "not enough memory for the save state's tape";
                tape.loaded = false;
            }
        }
        tape.loaded = tape.data != nullptr;
        tape.position = image.tapePosition;
        tape.writeProtected = true;
        tape.modified = false;
        tape.audibleOutput = image.audibleOutput;
    }
    tape.medium = static_cast<TapeMedium>(s.medium);
    tape.motor = s.motor;
    tape.outputLevel = static_cast<uint8_t>(s.outputLevel);
    tape.recording = s.recording;
    tape.protectionWarned = s.protectionWarned;
    tape.endWarned = s.endWarned;
    tape.stallCycles = s.stallCycles;
    tape.actualSpeed = s.actualSpeed;
    tape.sampleRate = s.sampleRate;
    tape.sampleBits = s.sampleBits;
    tape.clockCycle = s.clockCycle;
    tape.clockRemainder = s.clockRemainder;

    m.cpu.cyclesLeft = s.cyclesLeft;
    m.cpu.cyclesSaved = s.cyclesSaved;
    m.cpu.cyclesBeforeEi = s.cyclesBeforeEi;
    m.cpu.busCycles = s.busCycles;
    m.cpu.stopRequested = s.stopRequested;
    m.clock = {s.frameCycles, s.framePeriod, s.bandCycles, s.bandPeriod, s.bandIndex, s.speakerSum};
    m.cycleCount = s.cycleCount;
    m.ioPorts = s.ioPorts;
    std::copy_n(s.ioPorts.begin() + keyboardRowPort, keyMatrixRows, m.keyMatrix.rows.begin());
    m.joysticks.bytes = {s.ioPorts[joystickPort[0]], s.ioPorts[joystickPort[1]]};
    m.speakerLevel = s.speakerLevel;
    m.m1Wait = s.m1Wait;
    chip.busyCycles = s.busyCycles;
    chip.xWrapped = s.xWrapped;
    chip.mainAtColumn39 = s.mainAtColumn39;
    chip.auxAtColumn39 = s.auxAtColumn39;
    chip.displayActive = s.displayActive;
    chip.latch = s.ioPorts[0x8F]; // the address latch holds the last byte written to port 0x8F
    m.renderer.flashFrames = s.flashFrames;
    m.renderer.cursorPhase = s.cursorPhase;
    m.renderer.characterPhase = s.characterPhase;
    m.renderer.sizeCodes = s.sizeCodes;
    // Layout, pixel repeat and page origin follow the registers; every cell is drawn afresh.
    configureDisplay(m.renderer, chip);
    forgetDrawnCells(m.renderer);

    SdCard& sd = m.sd;
    sd.address = s.sdAddress;
    sd.mosi = static_cast<uint8_t>(s.mosi);
    sd.lastClock = static_cast<uint8_t>(s.lastClock);
    sd.idle = s.idle;
    sd.bitCount = s.bitCount;
    sd.shiftIn = static_cast<uint8_t>(s.shiftIn);
    sd.shiftOut = static_cast<uint8_t>(s.shiftOut);
    sd.command = s.command;
    sd.commandLength = s.commandLength;
    sd.responseCountdown = s.responseCountdown;
    sd.dataCountdown = s.dataCountdown;

    TypingText& typing = driver.driver.session().typing;
    const auto source = static_cast<TypingSource>(s.typingSource);
    if (source == TypingSource::none) {
        stopTyping(typing);
    } else {
        // The text comes back from the content; reloaded only when another one is loaded.
        if (extras.typing != source || !typing.text || typing.length != static_cast<size_t>(s.typingLength))
            loadClipboardText(typing,
                              source == TypingSource::autoload ? sources.autoloadText : sources.listingText);
        typing.position = static_cast<size_t>(s.typingPosition);
        typing.pending = s.pending;
        typing.state = static_cast<TypingState>(s.typingState);
        typing.awaitingPrompt = s.awaitingPrompt;
    }
    typing.stepLimit = s.stepLimit;
    typing.promptWatched = s.promptWatched;
    typing.lastRoutineCall = s.lastRoutineCall;
    typing.pollingSince = s.pollingSince;
    extras.typing = source;
    extras.tapeIndex = image.tapeLoaded ? s.tapeIndex : -1;

    driver.driver.pump.overshoot = s.overshoot;
    driver.driver.silentCycles = s.silentCycles;
    return true;
}

} // namespace korvex::libretro
