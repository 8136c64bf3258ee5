// The headless job runner as benchmarks and scripts use it: its interface is its exit status
// and the message box texts on standard error.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::capture;
using testsupport::shellQuote;
using testsupport::writeFile;

namespace {

std::string runner() {
    const char* dir = std::getenv("TAMBERLO_BUILD_DIR");
    return std::string(dir ? dir : ".") + "/tamberlo-job";
}

// Runs the runner; gives what it printed on standard error and its exit status.
std::string job(const std::string& args) {
    return capture(shellQuote(runner()) + " " + args + " 2>&1 >/dev/null; echo \"status=$?\"");
}

TEST(JobRunner, UsageErrorsExitWithTwo) {
    for (const std::string args : {"", "unzip", "extract a.zip", "zip a b", "zip ''"})
        EXPECT_NE(job(args).find("status=2"), std::string::npos) << args;
}

TEST(JobRunner, ZipThenUnzipRoundTripsWithoutABox) {
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    fs::create_directories(root + "/docs/sub");
    writeFile(root + "/docs/sub/a.txt", "alpha");
    EXPECT_EQ(job("zip " + shellQuote(root + "/docs")), "status=0\n");
    ASSERT_TRUE(fs::exists(root + "/docs.zip"));
    fs::rename(root + "/docs", root + "/original");
    EXPECT_EQ(job("unzip " + shellQuote(root + "/docs.zip")), "status=0\n");
    EXPECT_EQ(testsupport::readFile(root + "/docs/docs/sub/a.txt"), "alpha");
}

TEST(JobRunner, ABoxGoesToStandardErrorAndExitsWithOne) {
    QTemporaryDir tmp;
    const std::string archive = tmp.path().toStdString() + "/broken.zip";
    writeFile(archive, "this is no archive");
    EXPECT_EQ(job("unzip " + shellQuote(archive)),
              "There was errors during the process:\n\nDamaged or not a zip file.\nstatus=1\n");
}

}  // namespace
