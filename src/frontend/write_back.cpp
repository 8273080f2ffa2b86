#include "frontend/write_back.h"

#include "frontend/messages.h"
#include "machine/machine.h"

namespace korvex {

WriteBackBoxText writeBackBoxText(const std::string& path, const WriteResult& failure, Language language) {
    WriteBackBoxText box;
    box.caption = messageText(message::writeBackCaption, language);
    box.text = std::string(messageText(message::writeBackText, language)) + "\n" + path + "\n\n" +
               reasonText(failure.reason, failure.systemError, language);
    const bool consent = failure.reason == fileReason::fromSnapshot ||
                         failure.reason == fileReason::notTapeImage ||
                         failure.reason == fileReason::notSdImage;
    box.retry = messageText(consent ? message::writeBackConsent : message::writeBackRetry, language);
    box.saveAs = messageText(message::writeBackSaveAs, language);
    box.discard = messageText(message::writeBackDiscard, language);
    return box;
}

namespace {

const std::string& imagePath(Machine& machine, FileKind kind) {
    return kind == FileKind::tape ? machine.tape.path : machine.sd.path;
}

WriteResult writeImage(Machine& machine, FileKind kind) {
    return kind == FileKind::tape ? flushTape(machine.tape) : flushSdImage(machine.sd);
}

} // namespace

bool settleWriteBack(Machine& machine, const Session& session, FileKind kind, WriteResult failure,
                     const std::function<WriteBackChoice(const WriteBackBoxText&)>& ask,
                     const std::function<std::string(FileKind)>& chooseFile) {
    while (!failure) {
        const WriteBackBoxText box =
            writeBackBoxText(imagePath(machine, kind), failure, session.options.language);
        switch (ask(box)) {
        case WriteBackChoice::closed: return false;
        case WriteBackChoice::discard:
            if (kind == FileKind::tape)
                machine.tape.modified = false;
            else
                machine.sd.modified = false;
            return true;
        case WriteBackChoice::retry:
            // Asked in so many words: the image may go to the file its snapshot or korvex.ini names.
            if (kind == FileKind::tape)
                allowTapeFile(machine.tape, machine.tape.path);
            else
                machine.sd.pathChosen = true;
            failure = writeImage(machine, kind);
            break;
        case WriteBackChoice::saveAs: {
            const std::string chosen = chooseFile(kind);
            if (chosen.empty()) break; // cancelled: the box comes back
            if (kind == FileKind::tape) {
                machine.tape.path = chosen;
                allowTapeFile(machine.tape, chosen);
            } else {
                machine.sd.path = chosen;
                machine.sd.pathChosen = true;
            }
            failure = writeImage(machine, kind);
            machine.host.refreshStatusBar();
            break;
        }
        }
    }
    return true;
}

} // namespace korvex
