// A link at the name of the folder an archive is unzipped into is never written through: the job
// refuses it as a folder it cannot make, and the link and what it points at stay as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "job_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::run;
using testsupport::shellQuote;
using testsupport::writeFile;

namespace {

struct TargetPlace {
    const char* what;
    // Puts something at "<root>/report", next to "<root>/elsewhere" (a folder holding mine.txt)
    // and "<root>/note.txt".
    std::function<void(const std::string& root)> make;
};

void PrintTo(const TargetPlace& c, std::ostream* os) { *os << c.what; }

class UnzipIntoALink : public testsupport::JobFixture,
                       public ::testing::WithParamInterface<TargetPlace> {};

TEST_P(UnzipIntoALink, IsRefusedAndTouchesNothing) {
    const TargetPlace& c = GetParam();
    fs::create_directories(path("src/sub"));
    writeFile(path("src/a.txt"), "from the archive");
    writeFile(path("src/sub/b.txt"), "from the archive too");
    ASSERT_EQ(run("cd " + shellQuote(path("src")) + " && zip -qr ../report.zip a.txt sub"), 0);
    fs::create_directories(path("elsewhere"));
    writeFile(path("elsewhere/mine.txt"), "mine");
    writeFile(path("note.txt"), "a note");
    c.make(m_root);
    const fs::file_status before = fs::symlink_status(path("report"));
    const std::string linkTarget =
        fs::is_symlink(before) ? fs::read_symlink(path("report")).string() : "";

    EXPECT_EQ(unzip(path("report.zip")),
              testsupport::Lines{"Unable to create folder: " + path("report")});
    EXPECT_EQ(fs::symlink_status(path("report")).type(), before.type());
    if (fs::is_symlink(before)) {
        EXPECT_EQ(fs::read_symlink(path("report")).string(), linkTarget);
    }
    EXPECT_EQ(testsupport::capture("cd " + shellQuote(path("elsewhere")) + " && find . | sort"),
              ".\n./mine.txt\n");
    EXPECT_EQ(testsupport::readFile(path("elsewhere/mine.txt")), "mine");
    EXPECT_EQ(testsupport::readFile(path("note.txt")), "a note");
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnzipIntoALink,
    ::testing::Values(
        TargetPlace{"a link to a folder",
                    [](const std::string& root) {
                        fs::create_directory_symlink(root + "/elsewhere", root + "/report");
                    }},
        TargetPlace{"a relative link to a folder",
                    [](const std::string& root) {
                        fs::create_directory_symlink("elsewhere", root + "/report");
                    }},
        TargetPlace{"a dangling link",
                    [](const std::string& root) {
                        fs::create_symlink(root + "/elsewhere/gone", root + "/report");
                    }},
        TargetPlace{"a link to a file",
                    [](const std::string& root) {
                        fs::create_symlink(root + "/note.txt", root + "/report");
                    }},
        TargetPlace{"a file",
                    [](const std::string& root) { writeFile(root + "/report", "a file"); }}),
    testsupport::nameFromWhat);

// A link on the way to the archive's folder is the user's own path to it, and is followed: only
// the target folder's own name is held to be a folder.
class UnzipBesideALink : public testsupport::JobFixture {};

TEST_F(UnzipBesideALink, ALinkAboveTheArchiveIsFollowed) {
    fs::create_directories(path("real/src"));
    writeFile(path("real/src/a.txt"), "from the archive");
    ASSERT_EQ(run("cd " + shellQuote(path("real/src")) + " && zip -q ../report.zip a.txt"), 0);
    fs::create_directory_symlink(path("real"), path("via"));
    EXPECT_EQ(unzip(path("via/report.zip")), testsupport::Lines{});
    EXPECT_EQ(testsupport::readFile(path("real/report/a.txt")), "from the archive");
}

}  // namespace
