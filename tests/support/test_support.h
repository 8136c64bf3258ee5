#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "test_names.h"

namespace testsupport {

// Runs the event loop until pred holds or the time runs out; true when it holds.
inline bool waitFor(const std::function<bool()>& pred, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs a shell command; returns its exit status.
int run(const std::string& command);
// Runs a shell command; returns what it printed on standard output.
std::string capture(const std::string& command);
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
std::string shellQuote(const std::string& s);

// photos.zip in `root`, made by Info-ZIP zip from `root`/src: a.txt ("alpha\n"), sub/b.txt
// (200000 times 'b') and an empty folder. Returns the archive's path.
std::string makePhotosArchive(const std::string& root);

// names.zip in `root`, made by python3's zipfile, whose entries' names hold control characters: the
// first leads outside the target folder ("../" ESC "]0;title" BEL ESC "[2J.txt"), so it is
// skipped; the second ("ok" ESC "[2J.txt") is whole; the third (with DEL and the C1 control
// U+009B) has a wrong CRC, so the job ends with it. Returns the archive's path.
std::string makeControlNamesArchive(const std::string& root);
// The report's lines for that archive, every control character spelled "\x" and two hex digits.
std::vector<std::string> controlNamesReport();

}  // namespace testsupport
