// The decisions of the box shown when a modified tape or SD image cannot be written back.
#include "frontend/write_back.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>

#include "frontend/messages.h"
#include "machine/machine.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

struct Fixture {
    QuietHost host;
    TempDir dir;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    Session session;
    std::deque<WriteBackChoice> answers;
    std::deque<std::string> chosen;
    std::vector<WriteBackBoxText> boxes;

    // A mounted tape with an unsaved byte, whose folder has gone.
    WriteResult tapeThatCannotGoBack() {
        std::filesystem::create_directory(dir.path() / "gone");
        const std::string path = dir.file("gone/game.k7");
        writeBytes(path, {1, 2, 3});
        EXPECT_TRUE(mountTape(machine->tape, path, host));
        machine->tape.data[0] = 9;
        machine->tape.modified = true;
        std::filesystem::remove_all(dir.path() / "gone");
        return flushTape(machine->tape);
    }
    bool settle(FileKind kind, const WriteResult& failure) {
        return settleWriteBack(
            *machine, session, kind, failure,
            [this](const WriteBackBoxText& box) {
                boxes.push_back(box);
                const WriteBackChoice answer = answers.front();
                answers.pop_front();
                return answer;
            },
            [this](FileKind) {
                const std::string name = chosen.front();
                chosen.pop_front();
                return name;
            });
    }
};

TEST(WriteBackBox, DiscardDropsTheChangesAndClosingKeepsThem) {
    for (const WriteBackChoice answer : {WriteBackChoice::discard, WriteBackChoice::closed}) {
        Fixture f;
        const WriteResult failure = f.tapeThatCannotGoBack();
        ASSERT_FALSE(failure);
        f.answers = {answer};
        EXPECT_EQ(f.settle(FileKind::tape, failure), answer == WriteBackChoice::discard);
        EXPECT_EQ(f.machine->tape.modified, answer == WriteBackChoice::closed);
        EXPECT_TRUE(f.machine->tape.loaded);
        EXPECT_NE(f.boxes[0].text.find("gone/game.k7"), std::string::npos);
        // The machine speaks French: the system's reason too.
        EXPECT_NE(f.boxes[0].text.find("Aucun fichier ou dossier de ce nom"), std::string::npos);
    }
}

TEST(WriteBackBox, SaveAsAsksAgainWhenCancelledAndRetryWritesTheSameFile) {
    Fixture f;
    const WriteResult failure = f.tapeThatCannotGoBack();
    const std::string copy = f.dir.file("copy.k7");
    f.answers = {WriteBackChoice::saveAs, WriteBackChoice::saveAs};
    f.chosen = {"", copy};
    EXPECT_TRUE(f.settle(FileKind::tape, failure));
    EXPECT_EQ(f.boxes.size(), 2u);
    EXPECT_EQ(readBytes(copy), (std::vector<uint8_t>{9, 2, 3}));
    EXPECT_EQ(f.machine->tape.path, copy);
    EXPECT_FALSE(f.machine->tape.modified);

    Fixture again;
    const WriteResult second = again.tapeThatCannotGoBack();
    std::filesystem::create_directory(again.dir.path() / "gone"); // the disk is back
    again.answers = {WriteBackChoice::retry};
    EXPECT_TRUE(again.settle(FileKind::tape, second));
    EXPECT_EQ(readBytes(again.dir.file("gone/game.k7")), (std::vector<uint8_t>{9, 2, 3}));
}

// A tape restored from a snapshot names a file the user did not choose: the box asks before
// writing there, in the current language.
TEST(WriteBackBox, RestoredTapeIsWrittenToItsFileOnlyWithConsent) {
    Fixture f;
    const std::string named = f.dir.file("named.k7");
    writeBytes(named, {7});
    f.machine->tape.loaded = true;
    f.machine->tape.path = named;
    f.machine->tape.writeBackAllowed = false;
    f.machine->tape.modified = true;
    f.machine->tape.data = std::make_unique<uint8_t[]>(4);
    f.machine->tape.capacity = 4;
    f.machine->tape.length = 2;
    f.session.options.language = Language::french;
    const WriteResult failure = flushTape(f.machine->tape);
    ASSERT_EQ(failure.reason, fileReason::fromSnapshot);
    EXPECT_EQ(readBytes(named), std::vector<uint8_t>{7});
    f.answers = {WriteBackChoice::retry};
    EXPECT_TRUE(f.settle(FileKind::tape, failure));
    EXPECT_EQ(f.boxes[0].retry, "Écrire dans ce fichier");
    EXPECT_EQ(f.boxes[0].caption, " KORVEX - Fichier non enregistré");
    EXPECT_NE(f.boxes[0].text.find("vient d'un instantané"), std::string::npos);
    EXPECT_EQ(readBytes(named), (std::vector<uint8_t>{0, 0}));
}

// korvex.ini names a text as the tape and another as the SD image: the box says so and asks
// before writing over them; "Write to this file" is the user's word, for both.
TEST(WriteBackBox, ImagesOverOtherFilesAreWrittenOnlyWithConsent) {
    Fixture f;
    const std::string notes = f.dir.file("notes.txt"), list = f.dir.file("list.txt");
    writeBytes(notes, {'h', 'i', '\n'});
    writeBytes(list, std::vector<uint8_t>(512, 'a'));
    f.machine->tape.path = notes; // as korvex.ini gives them
    f.machine->sd.path = list;
    ASSERT_TRUE(loadTape(f.machine->tape, false, f.host));
    ASSERT_TRUE(loadSdImage(f.machine->sd, f.host));
    f.machine->tape.data[0] = 'H';
    f.machine->tape.modified = true;
    f.machine->sd.image[sdHeaderSize] = 'A';
    f.machine->sd.modified = true;
    f.session.options.language = Language::english;

    const WriteResult tape = flushTape(f.machine->tape);
    const WriteResult sd = flushSdImage(f.machine->sd);
    ASSERT_EQ(tape.reason, fileReason::notTapeImage);
    ASSERT_EQ(sd.reason, fileReason::notSdImage);
    EXPECT_EQ(readBytes(notes), (std::vector<uint8_t>{'h', 'i', '\n'}));
    f.answers = {WriteBackChoice::retry, WriteBackChoice::retry};
    EXPECT_TRUE(f.settle(FileKind::tape, tape));
    EXPECT_TRUE(f.settle(FileKind::sdImage, sd));
    for (const WriteBackBoxText& box : f.boxes) {
        EXPECT_EQ(box.retry, "Write to this file");
        EXPECT_NE(box.text.find("holds something other than"), std::string::npos) << box.text;
    }
    EXPECT_EQ(readBytes(notes), (std::vector<uint8_t>{'H', 'i', '\n'}));
    EXPECT_EQ(readBytes(list)[0], 'A');
}

} // namespace
} // namespace korvex
