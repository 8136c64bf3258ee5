// tamberlo-job [--names CHARSET] unzip ARCHIVE [--password-file FILE | --password-stdin] |
// tamberlo-job zip PATH | tamberlo-job --help | --version
//
// Runs one job exactly as the window does, without a display: the real window on the offscreen
// platform, the selection made as a picker makes it, the job started by its button. Every message
// box text goes to standard error. Exit status: 0 when no box was shown, 1 when one was, 2 for a
// usage error. An encrypted archive's password comes from a file or standard input, never from the
// command line; it is given to the job once, and a wrong one ends the job as no password does.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/termination_signals.h"
#include "ui/password_dialog.h"
#include "ui/tamberlo_dlg.h"

// Standard error carries the message box texts and nothing else, so scripts can compare them;
// the toolkit's own notes (such as a missing runtime folder) are dropped.
void quietToolkit(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fputs(qPrintable(message), stderr);
        std::abort();
    }
}

// How reading the password's line ended.
enum class LineRead { read, failed, tooLong };

// Reads the first line of `fd` without its line end into `out`, through a buffer of our own that
// is wiped: a stream's buffer would keep a copy nobody can reach. A line is taken whole or not at
// all: one longer than kPasswordMost is tooLong, and `out` stays empty.
LineRead readFirstLine(int fd, std::optional<jobs::Secret>& out) {
    // One byte past the limit for a "\r" before the line end.
    constexpr std::size_t kRoom = kPasswordMost + 1;
    const std::unique_ptr<char[]> buf(new char[kRoom]);
    std::size_t size = 0;
    LineRead result = LineRead::read;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = LineRead::failed;
            break;
        }
        if (n == 0 || c == '\n') break;
        if (size == kRoom) {
            result = LineRead::tooLong;
            break;
        }
        buf[size++] = c;
    }
    if (result == LineRead::read && size > 0 && buf[size - 1] == '\r') --size;
    if (result == LineRead::read && size > kPasswordMost) result = LineRead::tooLong;
    if (result == LineRead::read) out.emplace(std::string_view(buf.get(), size));
    explicit_bzero(buf.get(), kRoom);
    return result;
}

// The password the options name, or nothing when they name none. Ends the program (status 2)
// when the file cannot be read or its line is too long; the message names the file at most,
// never what it holds.
std::optional<jobs::Secret> readPassword(const StartOptions& options) {
    if (!options.passwordStdin && options.passwordFile.empty()) return std::nullopt;
    std::optional<jobs::Secret> password;
    LineRead result = LineRead::failed;
    int error = 0;
    if (options.passwordStdin) {
        result = readFirstLine(STDIN_FILENO, password);
        error = errno;
        // Unreadable standard input gives no password, as an empty one does.
        if (result == LineRead::failed) return std::nullopt;
    } else {
        const int fd = ::open(options.passwordFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            result = readFirstLine(fd, password);
            error = errno;
            ::close(fd);
        } else {
            error = errno;
        }
    }
    const std::string from =
        options.passwordStdin ? std::string("standard input") : options.passwordFile;
    if (result == LineRead::tooLong) {
        std::fprintf(stderr, "tamberlo-job: the password in %s is longer than %zu bytes\n",
                     from.c_str(), kPasswordMost);
        std::exit(2);
    }
    if (result == LineRead::failed) {
        std::fprintf(stderr, "tamberlo-job: cannot read %s: %s\n", from.c_str(),
                     std::strerror(error));
        std::exit(2);
    }
    return password;
}

int main(int argc, char** argv) {
    const StartOptions options = ParseJobOptions(ArgumentsOf(argc, argv));
    if (const int status = HandleInfoOptions(options, JobUsageText(), VersionText("tamberlo-job"));
        status >= 0)
        return status;
    // Without TZ, glibc stats /etc/localtime in every mktime and localtime call, which libzip
    // makes once per entry; naming the same file has it read once.
    setenv("TZ", ":/etc/localtime", 0);
    qInstallMessageHandler(quietToolkit);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tamberlo"));
    platform::Profile::setRegistryKey(QStringLiteral("Velmora"));

    bool boxShown = false;
    platform::setErrorBoxHandler([&](const std::string& text) {
        boxShown = true;
        std::string shown = text;
        std::erase(shown, '\r');
        std::fputs(shown.c_str(), stderr);
        if (shown.empty() || shown.back() != '\n') std::fputc('\n', stderr);
    });

    // Given to the first question only: a second one means it was wrong, and there is nobody to
    // ask. Without a password every question is answered with none, as before passwords.
    std::optional<jobs::Secret> password = readPassword(options);
    ui::setPasswordPromptHandler([&password](const std::string&, bool) {
        std::optional<jobs::Secret> given = std::move(password);
        password.reset();
        return given;
    });

    CTamberloDlg dlg;
    platform::setMainWindow(&dlg);
    // A signal stops the job as closing the window does; the runner still waits for the job's
    // end, so the temporary archive is gone before the process ends by that signal.
    platform::TerminationSignals terminations([&dlg](int) { platform::closeWindowsFor(&dlg); });
    dlg.m_strNamesCharset = options.namesCharset;
    dlg.OnInitDialog();
    if (!options.unzipPath.empty()) {
        dlg.ShowSelection(options.unzipPath, kUnzipColor);
        dlg.OnBnClickedUnzip();
    } else {
        dlg.ShowSelection(options.zipPath, kZipColor);
        dlg.OnBnClickedZip();
    }
    // Sleeps until an event arrives: with a time limit, processEvents returns at once when
    // nothing is pending and the loop would take a whole core from the job's workers.
    while (dlg.IsJobRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    platform::setMainWindow(nullptr);
    platform::endBySignal(terminations.received());
    return boxShown ? 1 : 0;
}
