// The settings dialog's decisions: the frequency, zoom and volume buttons, the defaults, and
// Apply with its confirmed or refused reboot.
#include <gtest/gtest.h>

#include <memory>

#include "driver/driver.h"
#include "frontend/settings_rules.h"
#include "machine/machine.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using testing::TempDir;

TEST(SettingsRules, FrequencyButtonsGuardTheSideTheyMoveTowards) {
    struct Case {
        const char* field;
        FrequencyButton button;
        int64_t expected;
    };
    const Case cases[] = {
        {"4000", FrequencyButton::half, 2000},
        {"801", FrequencyButton::half, 400},
        {"799", FrequencyButton::half, 400}, // 399 is below the floor
        {"401", FrequencyButton::minusOne, 400},
        {"400", FrequencyButton::minusOne, 400},
        {"", FrequencyButton::minusOne, 400},
        {"39999", FrequencyButton::plusOne, 40000},
        {"40000", FrequencyButton::plusOne, 40000},
        {"20000", FrequencyButton::doubled, 40000},
        {"20001", FrequencyButton::doubled, 40000},
        {"12345", FrequencyButton::nominal, 4000},
        {"", FrequencyButton::nominal, 4000},
        // Typed by hand outside the range: a button limits only the side it moves towards.
        {"50000", FrequencyButton::minusOne, 49999},
        {"50000", FrequencyButton::half, 25000},
        {"", FrequencyButton::plusOne, 1},
        {"12", FrequencyButton::doubled, 24},
        {"abc", FrequencyButton::doubled, 0},
        {"99999999999", FrequencyButton::half, 2147483647},
        {"99999999999", FrequencyButton::minusOne, 4294967294},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " button " + std::to_string(static_cast<int>(c.button)));
        EXPECT_EQ(stepFrequency(c.field, c.button), c.expected);
    }
}

TEST(SettingsRules, NumberFieldsAsApplyReadsThem) {
    EXPECT_EQ(fieldNumber(" 123 "), 123u);
    EXPECT_EQ(fieldNumber("-5"), 0u);
    EXPECT_EQ(fieldNumber("12a"), 0u);
    EXPECT_EQ(fieldNumber(""), 0u);
    EXPECT_EQ(fieldNumber("99999999999"), 4294967295u);

    EXPECT_EQ(frequencyFromField("50000"), 40000);
    EXPECT_EQ(frequencyFromField("399"), 400);
    EXPECT_EQ(frequencyFromField(""), 400);
    EXPECT_EQ(frequencyFromField("x"), 400);
    EXPECT_EQ(frequencyFromField("3579"), 3579);

    EXPECT_EQ(zoomFromField("0"), 0); // kept: a window without a picture area
    EXPECT_EQ(zoomFromField("150"), 150);
    EXPECT_EQ(zoomFromField("1234"), 999);
    EXPECT_EQ(zoomFromField("4294967295"), 999);
    EXPECT_EQ(zoomFromField(""), 0);
}

TEST(SettingsRules, VolumeBarGrowsEightBarsPerStepUpToNine) {
    int32_t volume = 0;
    EXPECT_EQ(volumeBar(volume), "");
    EXPECT_EQ(volumeDown(volume), 0);
    for (int press = 1; press <= 9; ++press) {
        volume = volumeUp(volume);
        EXPECT_EQ(volume, press);
        EXPECT_EQ(volumeBar(volume), std::string(8u * static_cast<size_t>(press), '|'));
    }
    EXPECT_EQ(volumeBar(volume).size(), 72u);
    EXPECT_EQ(volumeUp(volume), 9); // the tenth press changes nothing
    EXPECT_EQ(volumeDown(9), 8);
    EXPECT_EQ(volumeBar(4).size(), 32u);
}

TEST(SettingsRules, DefaultValues) {
    const SettingsForm form = defaultSettingsForm();
    EXPECT_EQ(form.language, Language::french);
    EXPECT_EQ(form.ramSize, 0);
    EXPECT_EQ(form.romChoice, 1);
    EXPECT_TRUE(form.audibleOutput);
    EXPECT_FALSE(form.writeEnabled);
    EXPECT_FALSE(form.actualSpeed);
    EXPECT_FALSE(form.sdInterface);
    EXPECT_EQ(form.frequency, "4000");
    EXPECT_EQ(form.zoomWidth, "200");
    EXPECT_EQ(form.zoomHeight, "200");
    EXPECT_EQ(form.volume, 4);
    EXPECT_EQ(volumeBar(form.volume), std::string(32, '|'));
}

// A host that answers the reboot question as told and counts the questions.
class AnsweringHost : public QuietHost {
  public:
    bool confirm(int message) override {
        questions.push_back(message);
        return answer;
    }
    bool answer = true;
    std::vector<int> questions;
};

class SettingsApply : public ::testing::Test {
  protected:
    void SetUp() override {
        session.keyMapPath = folder.file("korvex.key");
        session.programFolder = folder.path().string() + "/";
        hardResetWithFiles(*machine, session);
    }
    TempDir folder;
    AnsweringHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    Session session;
};

TEST_F(SettingsApply, OpeningShowsTheMachineAndTheMeasuredZoom) {
    session.options.language = Language::english;
    session.options.ramSize = 2;
    session.options.romChoice = RomChoice::basic10;
    session.options.frequencyKHz = 3579;
    session.options.volume = 9;
    session.options.sdInterface = 1;
    machine->tape.writeProtected = false;
    machine->tape.audibleOutput = false;
    machine->tape.actualSpeed = true;
    const SettingsForm form = settingsFormFor(*machine, session, {149, 148});
    EXPECT_EQ(form.language, Language::english);
    EXPECT_EQ(form.ramSize, 2);
    EXPECT_EQ(form.romChoice, 0);
    EXPECT_EQ(form.frequency, "3579");
    EXPECT_EQ(form.zoomWidth, "149"); // the window's, not the stored 200
    EXPECT_EQ(form.zoomHeight, "148");
    EXPECT_EQ(form.volume, 9);
    EXPECT_TRUE(form.sdInterface);
    EXPECT_TRUE(form.writeEnabled);
    EXPECT_FALSE(form.audibleOutput);
    EXPECT_TRUE(form.actualSpeed);
}

TEST_F(SettingsApply, FrequencyAloneAppliesWithoutAReset) {
    machine->writeMemory(0x5000, 0x5A);
    machine->cpu.pc = 0x1234;
    SettingsForm form = settingsFormFor(*machine, session, {200, 200});
    form.frequency = "50000";
    EXPECT_FALSE(applyImmediateSettings(*machine, session, form));
    EXPECT_EQ(applyMachineChoice(*machine, session, form), RebootOutcome::none);
    EXPECT_EQ(session.options.frequencyKHz, 40000);
    EXPECT_EQ(machine->clock.bandPeriod, 40000 * 20 / 31);
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(machine->readMemory(0x5000), 0x5A);
    EXPECT_EQ(machine->cpu.pc, 0x1234);
}

TEST_F(SettingsApply, SwitchesZoomVolumeAndSdInterfaceTakeEffectAtOnce) {
    machine->firmware.diskRom[0] = 0xA5;
    machine->firmware.diskRom[1] = 0x5A;
    ASSERT_NE(machine->readMemory(0xE000), 0xA5);
    SettingsForm form = settingsFormFor(*machine, session, {200, 200});
    form.writeEnabled = true;
    form.audibleOutput = false;
    form.actualSpeed = true;
    form.sdInterface = true;
    form.zoomWidth = "0";
    form.zoomHeight = "5000";
    form.volume = 9;
    applyImmediateSettings(*machine, session, form);
    EXPECT_FALSE(machine->tape.writeProtected);
    EXPECT_FALSE(machine->tape.audibleOutput);
    EXPECT_TRUE(machine->tape.actualSpeed);
    EXPECT_EQ(session.options.sdInterface, 1);
    EXPECT_EQ(session.options.zoomWidth, 0);
    EXPECT_EQ(session.options.zoomHeight, 999);
    EXPECT_EQ(session.options.volume, 9);
    // The disk ROM now answers at 0xE000 without a reset.
    EXPECT_EQ(machine->readMemory(0xE000), 0xA5);
    EXPECT_EQ(machine->readMemory(0xE001), 0x5A);
}

TEST_F(SettingsApply, RefusedRebootKeepsRomAndRamWhileTheRestApplies) {
    machine->writeMemory(0x5000, 0x5A);
    SettingsForm form = settingsFormFor(*machine, session, {200, 200});
    form.ramSize = 2;
    form.romChoice = 0;
    form.language = Language::english;
    form.frequency = "2000";
    host.answer = false;
    EXPECT_TRUE(applyImmediateSettings(*machine, session, form));
    EXPECT_EQ(applyMachineChoice(*machine, session, form), RebootOutcome::refused);
    EXPECT_EQ(host.questions, std::vector<int>{messageRebootNeeded});
    EXPECT_EQ(session.options.ramSize, 0);
    EXPECT_EQ(session.options.romChoice, RomChoice::basic11);
    EXPECT_EQ(machine->memory.ramTop, 0x7FFF);
    EXPECT_EQ(machine->readMemory(0x5000), 0x5A); // not rebuilt
    EXPECT_EQ(session.options.language, Language::english);
    EXPECT_EQ(session.options.frequencyKHz, 2000);
    EXPECT_EQ(machine->clock.bandPeriod, 2000 * 20 / 31);
}

TEST_F(SettingsApply, ConfirmedRebootTakesTheNewRamAndRebuildsTheMachine) {
    machine->writeMemory(0x5000, 0x5A);
    machine->cpu.pc = 0x1234;
    SettingsForm form = settingsFormFor(*machine, session, {200, 200});
    form.ramSize = 2;
    applyImmediateSettings(*machine, session, form);
    EXPECT_EQ(applyMachineChoice(*machine, session, form), RebootOutcome::rebooted);
    EXPECT_EQ(session.options.ramSize, 2);
    EXPECT_EQ(machine->memory.ramTop, 0xFFFF);
    EXPECT_NE(machine->readMemory(0x5000), 0x5A); // RAM cleared
    EXPECT_NE(machine->cpu.pc, 0x1234);
    machine->writeMemory(0xF000, 0x77);
    EXPECT_EQ(machine->readMemory(0xF000), 0x77);

    // A radio group with nothing checked keeps the current choice: no question.
    form.ramSize = -1;
    form.romChoice = -1;
    host.questions.clear();
    EXPECT_EQ(applyMachineChoice(*machine, session, form), RebootOutcome::none);
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(session.options.ramSize, 2);
}

} // namespace
} // namespace korvex
