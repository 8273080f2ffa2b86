// The desktop program's translation of native key codes, its sound ring and joystick scaling.
#include <QTest>
#include <array>
#include <cstdint>
#include <memory>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "chips/host.h"
#include "desktop/key_codes.h"
#include "desktop/sdl_devices.h"
#include "machine/keyboard.h"
#include "machine/machine.h"

using namespace korvex;

class HostDevicesTest : public QObject {
    Q_OBJECT

  private slots:
    void xkbKeycodes_data();
    void xkbKeycodes();
    void macVirtualKeys_data();
    void macVirtualKeys();
    void everyDefaultKeyIsReachable();
    void windowsScanCodesPassThrough();
    void soundRingCountsBuffersBack();
    void soundDeviceGivesBuffersBack();
    void joystickScalingAndThreshold();
    void joysticksReachTheirPorts();
};

void HostDevicesTest::xkbKeycodes_data() {
    QTest::addColumn<uint>("keycode");
    QTest::addColumn<int>("pcKey");
    const std::pair<const char*, std::pair<uint, int>> cases[] = {
        {"Escape", {9, 0x001}},
        {"1", {10, 0x002}},
        {"Backspace", {22, 0x00E}},
        {"Tab", {23, 0x00F}},
        {"Q position", {24, 0x010}},
        {"Return", {36, 0x01C}},
        {"left Ctrl", {37, 0x01D}},
        {"A position", {38, 0x01E}},
        {"left Shift", {50, 0x02A}},
        {"right Shift", {62, 0x036}},
        {"Space", {65, 0x039}},
        {"Caps Lock", {66, 0x03A}},
        {"F1", {67, 0x03B}},
        {"Num Lock", {77, 0x145}},
        {"keypad 7", {79, 0x047}},
        {"keypad 5", {84, 0x04C}},
        {"keypad +", {86, 0x04E}},
        {"ISO <", {94, 0x056}},
        {"F12", {96, 0x058}},
        {"keypad Enter", {104, 0x11C}},
        {"right Ctrl", {105, 0x11D}},
        {"keypad /", {106, 0x135}},
        {"right Alt", {108, 0x138}},
        {"Home", {110, 0x147}},
        {"Up", {111, 0x148}},
        {"Page Up", {112, 0x149}},
        {"Left", {113, 0x14B}},
        {"Right", {114, 0x14D}},
        {"End", {115, 0x14F}},
        {"Down", {116, 0x150}},
        {"Page Down", {117, 0x151}},
        {"Insert", {118, 0x152}},
        {"Delete", {119, 0x153}},
        {"Pause", {127, 0x045}},
        {"left Super", {133, 0x15B}},
        {"Menu", {135, 0x15D}},
        {"zero", {0, 0}},
        {"below the offset", {7, 0}},
        {"unknown", {200, 0}},
        {"out of range", {100000, 0}},
    };
    for (const auto& [name, values] : cases) QTest::newRow(name) << values.first << values.second;
}

void HostDevicesTest::xkbKeycodes() {
    QFETCH(uint, keycode);
    QFETCH(int, pcKey);
    QCOMPARE(pcKeyFromXkbKeycode(keycode), pcKey);
}

void HostDevicesTest::macVirtualKeys_data() {
    QTest::addColumn<uint>("virtualKey");
    QTest::addColumn<int>("pcKey");
    const std::pair<const char*, std::pair<uint, int>> cases[] = {
        {"A", {0x00, 0x01E}},
        {"Q", {0x0C, 0x010}},
        {"1", {0x12, 0x002}},
        {"5 and 6 swapped", {0x17, 0x006}},
        {"Return", {0x24, 0x01C}},
        {"Delete", {0x33, 0x00E}},
        {"Control", {0x3B, 0x01D}},
        {"right Option", {0x3D, 0x138}},
        {"keypad Enter", {0x4C, 0x11C}},
        {"keypad 5", {0x57, 0x04C}},
        {"keypad /", {0x4B, 0x135}},
        {"Help as Insert", {0x72, 0x152}},
        {"forward Delete", {0x75, 0x153}},
        {"Up", {0x7E, 0x148}},
        {"F12", {0x6F, 0x058}},
        {"unused", {0x34, 0}},
        {"out of range", {0x1000, 0}},
    };
    for (const auto& [name, values] : cases) QTest::newRow(name) << values.first << values.second;
}

void HostDevicesTest::macVirtualKeys() {
    QFETCH(uint, virtualKey);
    QFETCH(int, pcKey);
    QCOMPARE(pcKeyFromMacVirtualKey(virtualKey), pcKey);
}

// A key map written on any platform must mean keys that exist on the others.
void HostDevicesTest::everyDefaultKeyIsReachable() {
    for (const KeyTableEntry& entry : KeyTable) {
        if (entry.defaultPcKey == 0) continue;
        bool xkb = false, mac = false;
        for (uint32_t code = 0; code < 256; ++code) {
            xkb = xkb || pcKeyFromXkbKeycode(code) == entry.defaultPcKey;
            mac = mac || pcKeyFromMacVirtualKey(code) == entry.defaultPcKey;
        }
        QVERIFY2(xkb, entry.name);
        QVERIFY2(mac, entry.name);
    }
    // No two X11 keys give the same PC key.
    std::array<int, 0x200> seen{};
    for (uint32_t code = 0; code < 256; ++code)
        if (const int32_t pc = pcKeyFromXkbKeycode(code)) QVERIFY2(++seen[pc] == 1, QByteArray::number(code));
}

void HostDevicesTest::windowsScanCodesPassThrough() {
    QCOMPARE(pcKeyFromWindowsScanCode(0x01E), 0x01E);
    QCOMPARE(pcKeyFromWindowsScanCode(0x148), 0x148);
    QCOMPARE(pcKeyFromWindowsScanCode(0xE148), 0x148); // only the scan code and the extended flag
}

void HostDevicesTest::soundRingCountsBuffersBack() {
    SdlSoundDevice device; // not opened: the device thread's side is driven by hand
    QCOMPARE(device.freeBuffers(), 8);
    std::array<uint8_t, soundBufferSamples> first{}, second{};
    first.fill(200);
    second.fill(60);
    device.queueBuffer(first);
    device.queueBuffer(second);
    QCOMPARE(device.freeBuffers(), 6);

    std::array<uint8_t, 600> output{};
    device.fillOutput(output.data(), 600);
    QCOMPARE(int(output[0]), 200);
    QCOMPARE(int(output[511]), 200);
    QCOMPARE(int(output[512]), 60);
    QCOMPARE(device.freeBuffers(), 7); // the first one played out
    std::array<uint8_t, 1000> more{};
    device.fillOutput(more.data(), 1000);
    QCOMPARE(int(more[423]), 60);
    QCOMPARE(int(more[424]), int(soundSilence)); // nothing queued: silence, not stale samples
    QCOMPARE(device.freeBuffers(), 8);

    // Never more than eight queued, whatever the caller does.
    for (int n = 0; n < 10; ++n) device.queueBuffer(first);
    QCOMPARE(device.freeBuffers(), 0);
    for (int n = 0; n < 8; ++n) device.fillOutput(output.data(), soundBufferSamples);
    QCOMPARE(device.freeBuffers(), 8);
}

void HostDevicesTest::joystickScalingAndThreshold() {
    QCOMPARE(joystickPosition(-32768), 0);
    QCOMPARE(joystickPosition(0), 32768);
    QCOMPARE(joystickPosition(32767), 65535);
    QVERIFY(!joystickMoved(34767, 32767, 32767, 32767)); // 2000: not yet
    QVERIFY(joystickMoved(34768, 32767, 32767, 32767));
    QVERIFY(joystickMoved(32767, 30000, 32767, 32767));
    QVERIFY(!joystickMoved(31000, 31000, 32767, 32767));
}

// The real device (SDL's dummy driver under CTest): its thread takes what is queued and counts
// every buffer back.
void HostDevicesTest::soundDeviceGivesBuffersBack() {
    SdlSoundDevice device;
    if (!device.open()) QSKIP("no sound device");
    QVERIFY(!device.lost());
    std::array<uint8_t, soundBufferSamples> samples{};
    samples.fill(192);
    for (int n = 0; n < soundDeviceBuffers; ++n) device.queueBuffer(samples);
    QCOMPARE(device.freeBuffers(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(device.freeBuffers(), soundDeviceBuffers, 10000);
    QVERIFY(!device.lost());
    device.close();
    QVERIFY(!device.isOpen());
    QVERIFY(!device.lost());
}

// Two virtual SDL joysticks stand in for the devices: positions, the threshold, buttons, which
// port each reaches, and one unplugged while held.
void HostDevicesTest::joysticksReachTheirPorts() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QVERIFY(SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0);
    if (SDL_NumJoysticks() != 0) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        QSKIP("real joysticks present");
    }
    QCOMPARE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 0), 0);
    QCOMPARE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 0), 1);
    std::array<SDL_Joystick*, 2> handles{SDL_JoystickOpen(0), SDL_JoystickOpen(1)};
    QVERIFY(handles[0] && handles[1]);

    QuietHost host;
    auto machine = std::make_unique<Machine>(host);
    {
        SdlJoysticks joysticks;
        joysticks.capture();
        QCOMPARE(joysticks.count(), 2);
        joysticks.poll(machine->joysticks);
        QCOMPARE(machine->joysticks.bytes[0], uint8_t{0xFF});

        // Joystick 0 to the left and down; joystick 1 untouched.
        SDL_JoystickSetVirtualAxis(handles[0], 0, -32768);
        SDL_JoystickSetVirtualAxis(handles[0], 1, 32767);
        joysticks.poll(machine->joysticks);
        QCOMPARE(machine->joysticks.bytes[0], uint8_t{0xF3}); // west and south
        QCOMPARE(machine->joysticks.bytes[1], uint8_t{0xFF});
        // A move of 2000 is not reported: the keypad bit set meanwhile stays.
        setKey(*machine, 63, true); // NORD(0)
        SDL_JoystickSetVirtualAxis(handles[0], 1, 32767 - 2000);
        joysticks.poll(machine->joysticks);
        QCOMPARE(machine->joysticks.bytes[0], uint8_t{0xF2});
        SDL_JoystickSetVirtualAxis(handles[0], 1, 0); // back to the centre: reported
        joysticks.poll(machine->joysticks);
        QCOMPARE(machine->joysticks.bytes[0], uint8_t{0xF7});

        // Any button of joystick 1 is its button 1.
        SDL_JoystickSetVirtualButton(handles[1], 1, SDL_PRESSED);
        SDL_JoystickSetVirtualAxis(handles[1], 0, 32767);
        joysticks.poll(machine->joysticks);
        QCOMPARE(machine->joysticks.bytes[1], uint8_t{0xED}); // east and button 1
        QCOMPARE(machine->joysticks.bytes[0], uint8_t{0xF7});

        // Joystick 1 unplugged while held: nothing stays pressed, and nothing crashes.
        SDL_JoystickClose(handles[1]);
        handles[1] = nullptr;
        QCOMPARE(SDL_JoystickDetachVirtual(1), 0);
        joysticks.poll(machine->joysticks);
        QCOMPARE(machine->joysticks.bytes[1], uint8_t{0xFF});
        QCOMPARE(joysticks.count(), 1);
        SDL_JoystickSetVirtualAxis(handles[0], 0, 32767);
        joysticks.poll(machine->joysticks);
        QCOMPARE(machine->joysticks.bytes[0], uint8_t{0xFD}); // east
    }
    SDL_JoystickClose(handles[0]);
    SDL_JoystickDetachVirtual(0);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

QTEST_GUILESS_MAIN(HostDevicesTest)
#include "host_devices_test.moc"
