// tamberlo-job with encrypted archives: the password comes from a file or standard input and
// from nowhere else, and nothing the program writes holds it.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "encrypted_archives.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::shellQuote;

std::string jobRunner() {
    const char* dir = std::getenv("TAMBERLO_BUILD_DIR");
    return std::string(dir ? dir : ".") + "/tamberlo-job";
}

struct SecretWay {
    std::string what;
    std::string password;  // written to the file the way reads, with its newline
    std::string way;       // the options after the archive; PASSWORD stands for that file
    std::string printed;   // standard error and status
};

const std::string kProtected =
    "There was errors during the process:\n\nThe file is password protected\n";

class JobPassword : public ::testing::TestWithParam<SecretWay> {};

// Every way runs with a home of its own, so the settings the program writes are seen too.
TEST_P(JobPassword, OpensOnlyWithTheRightOneAndWritesItNowhere) {
    const SecretWay& c = GetParam();
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    const std::string work = root + "/work", home = root + "/home";
    encrypted::writeTree(work);
    fs::create_directories(home);
    ASSERT_TRUE(encrypted::make(encrypted::makers().front(), work));
    testsupport::writeFile(root + "/password", c.password + "\n");
    std::string way = c.way;
    if (const auto at = way.find("PASSWORD"); at != std::string::npos)
        way.replace(at, 8, shellQuote(root + "/password"));

    const std::string printed = testsupport::capture(
        "HOME=" + shellQuote(home) + " XDG_CONFIG_HOME=" + shellQuote(home + "/.config") + " " +
        shellQuote(jobRunner()) + " unzip " + shellQuote(work + "/x.zip") + " " + way +
        " 2>&1 >/dev/null; echo \"status=$?\"");
    EXPECT_EQ(printed, c.printed);
    const bool opened = c.printed == "status=0\n";
    EXPECT_EQ(fs::exists(work + "/x/src/text.txt"), opened);
    if (opened) {
        EXPECT_EQ(testsupport::readFile(work + "/x/src/text.txt"),
                  testsupport::readFile(work + "/src/text.txt"));
    }
    // grep exits with 1 when no file holds the text.
    EXPECT_EQ(testsupport::run("grep -rqF -- " + shellQuote(encrypted::kPassword) + " " +
                               shellQuote(home) + " " + shellQuote(work + "/x")),
              1);
    EXPECT_EQ(printed.find(encrypted::kPassword), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JobPassword,
    ::testing::Values(
        SecretWay{"file", encrypted::kPassword, "--password-file PASSWORD", "status=0\n"},
        SecretWay{"stdin", encrypted::kPassword, "--password-stdin < PASSWORD", "status=0\n"},
        SecretWay{"wrong in a file", encrypted::kWrongPassword, "--password-file PASSWORD",
                  kProtected + "status=1\n"},
        SecretWay{"wrong on stdin", encrypted::kWrongPassword, "--password-stdin < PASSWORD",
                  kProtected + "status=1\n"},
        SecretWay{"none", encrypted::kPassword, "", kProtected + "status=1\n"},
        SecretWay{"an empty file", "", "--password-file PASSWORD", kProtected + "status=1\n"}),
    testsupport::nameFromWhat);

struct LongSecret {
    std::string what;
    std::size_t size;  // the password's bytes, without the line end; 0 stands for the limit
    int beyond;        // bytes added to `size`
    std::string way;   // as in SecretWay
    int status;
};

// A password of `size` bytes that differs from any of its own prefixes and cuts.
std::string longPassword(std::size_t size) {
    std::string password;
    for (int i = 0; password.size() < size; ++i) password += "pass" + std::to_string(i) + ";";
    password.resize(size);
    return password;
}

// The limit --help states ("at most N bytes"); 0 when it states none.
std::size_t statedLimit() {
    const std::string help = testsupport::capture(shellQuote(jobRunner()) + " --help");
    const std::string mark = "at most ";
    const auto at = help.find(mark);
    return at == std::string::npos ? 0 : std::stoul(help.substr(at + mark.size()));
}

class JobLongPassword : public ::testing::TestWithParam<LongSecret> {};

// A line up to the stated limit is the password whole; a longer one is refused before anything is
// done, and the refusal quotes none of it.
TEST_P(JobLongPassword, IsTakenWholeUpToTheLimit) {
    const LongSecret& c = GetParam();
    QTemporaryDir tmp;
    const std::string work = tmp.path().toStdString();
    encrypted::writeTree(work);
    const std::size_t limit = statedLimit();
    ASSERT_GE(limit, std::size_t{65536});
    const std::string password = longPassword((c.size == 0 ? limit : c.size) + c.beyond);
    // Info-ZIP's zip takes a password of any length, and so the archive's is the whole line.
    ASSERT_EQ(testsupport::run("cd " + shellQuote(work) + " && zip -qr -P " + shellQuote(password) +
                               " x.zip src"),
              0);
    testsupport::writeFile(work + "/password", password + "\n");
    std::string way = c.way;
    way.replace(way.find("PASSWORD"), 8, shellQuote(work + "/password"));

    const std::string printed =
        testsupport::capture(shellQuote(jobRunner()) + " unzip " + shellQuote(work + "/x.zip") +
                             " " + way + " 2>&1; echo \"status=$?\"");
    EXPECT_NE(printed.find("status=" + std::to_string(c.status) + "\n"), std::string::npos)
        << printed.substr(0, 200);
    EXPECT_EQ(fs::exists(work + "/x/src/text.txt"), c.status == 0);
    EXPECT_EQ(printed.find(password.substr(0, 16)), std::string::npos);
    if (c.status == 2) {
        EXPECT_FALSE(fs::exists(work + "/x"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, JobLongPassword,
    ::testing::Values(
        LongSecret{"ten thousand bytes in a file", 10000, 0, "--password-file PASSWORD", 0},
        LongSecret{"the limit on stdin", 0, 0, "--password-stdin < PASSWORD", 0},
        LongSecret{"a byte over the limit in a file", 0, 1, "--password-file PASSWORD", 2},
        LongSecret{"a byte over the limit on stdin", 0, 1, "--password-stdin < PASSWORD", 2}),
    testsupport::nameFromWhat);

// A password on the command line would be in every user's ps; no spelling of one is taken, and
// nothing is extracted.
TEST(JobPasswordOnTheCommandLine, IsAUsageError) {
    QTemporaryDir tmp;
    const std::string work = tmp.path().toStdString();
    encrypted::writeTree(work);
    ASSERT_TRUE(encrypted::make(encrypted::makers().front(), work));
    const std::string p = shellQuote(encrypted::kPassword);
    for (const std::string& way :
         {"--password " + p, "--password=" + p, "-p " + p, p, std::string("--password-file"),
          "--password-stdin " + p,
          "--password-file " + shellQuote(work + "/src/tiny.txt") + " --password-stdin"}) {
        EXPECT_EQ(testsupport::run(shellQuote(jobRunner()) + " unzip " +
                                   shellQuote(work + "/x.zip") + " " + way + " 2>/dev/null"),
                  2)
            << way;
        EXPECT_FALSE(fs::exists(work + "/x")) << way;
    }
}

TEST(JobPasswordHelp, NamesBothWaysIn) {
    const std::string help = testsupport::capture(shellQuote(jobRunner()) + " --help");
    EXPECT_NE(help.find("--password-file FILE"), std::string::npos);
    EXPECT_NE(help.find("--password-stdin"), std::string::npos);
}

}  // namespace
