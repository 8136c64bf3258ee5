// A desktop session sends SIGTERM at logout, a terminal SIGHUP when it closes, the user SIGINT
// with Ctrl+C. Each must end a running job as closing the window does: no temporary archive left
// beside the selection, the older archive of the same name untouched, and the process then ends
// by that signal, as its parent expects.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fault_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

std::string buildDir() { return qEnvironmentVariable("TAMBERLO_BUILD_DIR").toStdString(); }

// Starts the program with this process's environment plus `extra` ("NAME=value").
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {}) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : extra) env.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0) return -1;
    return pid;
}

// Waits for the child; its wait status, or -1 when it has not ended in time (it is then killed).
int waitEnd(pid_t pid, int timeoutMs = 120000) {
    int status = 0;
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// True once the child has `path` open: it is reading or writing it right now.
bool holdsOpen(pid_t pid, const std::string& path) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& fd : faults::entries(fds)) {
        std::error_code ec;
        if (fs::read_symlink(fds + "/" + fd, ec).string() == path) return true;
    }
    return false;
}

// True once the child has written into a file of `folder` it holds open other than the names
// given: its temporary archive, which is anonymous ("#inode (deleted)") where the file system
// allows.
bool writesOtherThan(pid_t pid, const std::string& folder, const std::vector<std::string>& names) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& fd : faults::entries(fds)) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(fds + "/" + fd, ec);
        if (ec || target.parent_path() != folder) continue;
        const std::string name = target.filename().string();
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        if (fs::file_size(fds + "/" + fd, ec) > 0 && !ec) return true;
    }
    return false;
}

enum class Phase { ReadingTheSource, WritingTheArchive };

struct SignalCase {
    const char* name;
    int signo;
    Phase phase;
};

class SignalDuringZip : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringZip, EndsTheJobLeavesNoTemporaryFileAndKeepsTheOlderArchive) {
    const SignalCase& c = GetParam();
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    const std::string folder = root + "/Big";
    fs::create_directories(folder);
    // Incompressible, so that reading and writing it take long enough to be caught at.
    ASSERT_EQ(testsupport::run("head -c 48M /dev/urandom > " +
                               testsupport::shellQuote(folder + "/data.bin")),
              0);
    writeFile(root + "/Big.zip", "older");

    const pid_t pid = spawn({buildDir() + "/tamberlo-job", "zip", folder});
    ASSERT_GT(pid, 0);
    const std::function<bool()> inPhase =
        c.phase == Phase::ReadingTheSource
            ? std::function<bool()>([&] { return holdsOpen(pid, folder + "/data.bin"); })
            : std::function<bool()>([&] {
                  return writesOtherThan(pid, root, {"Big", "Big.zip"});
              });
    bool caught = false;
    int status = 0;
    while (!caught) {
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        caught = inPhase();
    }
    if (!caught) GTEST_SKIP() << "the job ended before the phase could be caught on this machine";
    ::kill(pid, c.signo);
    status = waitEnd(pid);

    ASSERT_NE(status, -1) << "the job did not end after the signal";
    ASSERT_TRUE(WIFSIGNALED(status))
        << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), c.signo);
    EXPECT_EQ(faults::entries(root), (std::vector<std::string>{"Big", "Big.zip"}));
    EXPECT_EQ(readFile(root + "/Big.zip"), "older");
    EXPECT_EQ(faults::entries(folder), std::vector<std::string>{"data.bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalDuringZip,
    ::testing::Values(SignalCase{"TermWhileReading", SIGTERM, Phase::ReadingTheSource},
                      SignalCase{"IntWhileReading", SIGINT, Phase::ReadingTheSource},
                      SignalCase{"HupWhileReading", SIGHUP, Phase::ReadingTheSource},
                      SignalCase{"TermWhileWritingTheArchive", SIGTERM, Phase::WritingTheArchive}),
    [](const auto& row) { return std::string(row.param.name); });

// The window itself, started by an archive on its command line as a double click starts it: the
// signal closes it as the close box does, and the process ends by that signal.
TEST(SignalToTheWindow, EndsTheAutoUnzipAndThePrograms) {
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    fs::create_directories(root + "/Src");
    ASSERT_EQ(testsupport::run("head -c 48M /dev/urandom > " +
                               testsupport::shellQuote(root + "/Src/data.bin") + " && cd " +
                               testsupport::shellQuote(root) + " && zip -q -0 -r Src.zip Src"),
              0);
    // Its window placement goes to a settings folder of the test's own.
    const pid_t pid = spawn({buildDir() + "/tamberlo", root + "/Src.zip"},
                            {"XDG_CONFIG_HOME=" + root + "/config", "QT_QPA_PLATFORM=offscreen"});
    ASSERT_GT(pid, 0);
    bool caught = false;
    int status = 0;
    while (!caught) {
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        caught = holdsOpen(pid, root + "/Src.zip");
    }
    ASSERT_TRUE(caught) << "the window ended before it began to unzip";
    ::kill(pid, SIGTERM);
    status = waitEnd(pid);
    ASSERT_NE(status, -1) << "the window did not end after the signal";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
