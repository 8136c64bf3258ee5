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

TEST(JobRunner, AnEntryWhoseStoredOffsetIsOffByOneIsDamageNotAnInternalError) {
    // Found by the fuzzer: the second entry's local header offset points one byte before it.
    const std::string hex =
        "504b030414000000000000002100e6a7921f0e0000000e000000080000006c696e6b2d6f75742e2e2f2e2e2f63616e61"
        "72792f78504b0304140000000000e4768f5dbc9c4dd31000000010000000140000006c696e6b2d6f75742f7468726f75"
        "67682e7478747468726f75676820746865206c696e6b504b0102140314000000000000002100e6a7921f0e0000000e00"
        "0001080000000000000000000000ffa1000000006c696e6b2d6f7574504b01021403140000000000e4768f5dbc9c4dd3"
        "10000000100000001400000000000000000000008001350000006c696e6b2d6f75742f7468726f7567682e747874504b"
        "0506000000000200020078000000760000000000";
    QTemporaryDir tmp;
    const std::string archive = tmp.path().toStdString() + "/off.zip";
    writeFile(archive, QByteArray::fromHex(QByteArray::fromStdString(hex)).toStdString());
    const std::string out = job("unzip " + shellQuote(archive));
    EXPECT_NE(out.find("Damaged or not a zip file.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("An internal error."), std::string::npos) << out;
    EXPECT_NE(out.find("status=1"), std::string::npos) << out;
}

}  // namespace
