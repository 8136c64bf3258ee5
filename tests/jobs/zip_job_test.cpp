#include "jobs/zip_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "job_fixture.h"
#include "jobs/path_helper.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::capture;
using testsupport::Lines;
using testsupport::readFile;
using testsupport::run;
using testsupport::shellQuote;
using testsupport::writeFile;

namespace {

struct NameCase {
    const char* selection;
    const char* archive;
    bool folder;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.selection; }

class ArchiveName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ArchiveName, IsBesideTheSelectionWithZipForItsExtension) {
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    const NameCase& c = GetParam();
    const std::string selection = root + c.selection;
    fs::create_directories(fs::path(root + c.selection).parent_path());
    if (c.folder)
        fs::create_directories(selection);
    else
        writeFile(selection, "x");
    EXPECT_EQ(jobs::ArchivePathFor(CPathHelper(), selection), root + c.archive) << c.selection;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveName,
    ::testing::Values(NameCase{"/Data/Photos", "/Data/Photos.zip", true},
                      NameCase{"/Data/Photos/", "/Data/Photos.zip", true},
                      NameCase{"/Data/my.pics", "/Data/my.pics.zip", true},
                      NameCase{"/Docs/report.txt", "/Docs/report.zip", false},
                      NameCase{"/Docs/archive.tar.gz", "/Docs/archive.tar.zip", false},
                      NameCase{"/Docs/README", "/Docs/README.zip", false},
                      NameCase{"/my.docs/README", "/my.docs/README.zip", false},
                      NameCase{"/Docs/report .txt", "/Docs/report.zip", false},
                      // Named like its own archive: never replaced by it.
                      NameCase{"/Docs/photos.zip", "/Docs/photos.zip.zip", false},
                      NameCase{"/Docs/photos.ZIP", "/Docs/photos.zip", false},
                      NameCase{"/Docs/my.zip/photos.zip", "/Docs/my.zip/photos.zip.zip", false}));

class ZipJob : public testsupport::JobFixture {
  protected:
    // A tree with what real folders hold: nested and empty folders, names without ".", a link,
    // an executable script, a non-ASCII name and a tiny file.
    void makeTree() {
        fs::create_directories(path("Photos/sub/deeper"));
        fs::create_directories(path("Photos/empty"));
        writeFile(path("Photos/a.jpg"), std::string(300000, 'j') + "end");
        writeFile(path("Photos/sub/b.txt"), "bravo\n");
        writeFile(path("Photos/sub/deeper/Makefile"), "all:\n\ttrue\n");
        writeFile(path("Photos/README"), "read me\n");
        writeFile(path("Photos/run.sh"), "#!/bin/sh\necho hi\n");
        ::chmod(path("Photos/run.sh").c_str(), 0755);
        writeFile(path("Photos/Grüße.txt"), "hallo\n");
        writeFile(path("Photos/tiny"), "abc");
        ASSERT_EQ(::symlink("sub/b.txt", path("Photos/link").c_str()), 0);
        // A fixed time, to the second, to compare after the round trip.
        ASSERT_EQ(
            run("touch -h -d '2021-03-04 05:06:07' $(find " + shellQuote(path("Photos")) + ")"), 0);
    }

    // Compares two trees: names, kinds, bytes, link targets and modes, and the files' times to
    // the second. (Folders that hold files have no entry of their own, so their times are new.)
    static void expectSameTree(const std::string& a, const std::string& b) {
        const auto listing = [](const std::string& dir) {
            return capture("cd " + shellQuote(dir) +
                           " && find . \\( -type f -printf '%y %m %p %TY%Tm%Td%TH%TM%TS\\n' \\) -o "
                           "-printf '%y %m %p %l\\n' | sed 's/\\.[0-9]*$//' | sort");
        };
        EXPECT_EQ(listing(a), listing(b));
        EXPECT_EQ(run("diff -r --no-dereference " + shellQuote(a) + " " + shellQuote(b)), 0);
    }
};

TEST_F(ZipJob, FolderTreeRoundTripsThroughEveryCommonTool) {
    makeTree();
    ASSERT_EQ(zip(path("Photos")), Lines{});
    const std::string archive = path("Photos.zip");
    ASSERT_TRUE(fs::exists(archive));

    EXPECT_EQ(run("unzip -tq " + shellQuote(archive) + " >/dev/null"), 0);
    EXPECT_EQ(run("7zz t " + shellQuote(archive) + " >/dev/null"), 0);
    EXPECT_EQ(run("python3 -c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                  "sys.exit(z.testzip() is not None)' " +
                  shellQuote(archive)),
              0);
    // The folder's own entry comes first, and every name begins with the folder's name.
    const std::string names = capture(
        "python3 -c 'import sys,zipfile; "
        "print(\"\\n\".join(zipfile.ZipFile(sys.argv[1]).namelist()))' " +
        shellQuote(archive));
    EXPECT_EQ(names.substr(0, 8), "Photos/\n");
    EXPECT_NE(names.find("Photos/empty/\n"), std::string::npos);
    EXPECT_NE(names.find("Photos/sub/deeper/Makefile\n"), std::string::npos);

    fs::create_directories(path("byunzip"));
    ASSERT_EQ(run("cd " + shellQuote(path("byunzip")) + " && unzip -q " + shellQuote(archive)), 0);
    expectSameTree(path("Photos"), path("byunzip/Photos"));

    // And back through our own unzip job.
    fs::create_directories(path("own"));
    ASSERT_EQ(run("cp " + shellQuote(archive) + " " + shellQuote(path("own/Photos.zip"))), 0);
    EXPECT_EQ(unzip(path("own/Photos.zip")), Lines{});
    expectSameTree(path("Photos"), path("own/Photos/Photos"));
}

TEST_F(ZipJob, OneFileGivesOneEntryAndTinyFilesAreStored) {
    writeFile(path("report.txt"), std::string(10000, 'r'));
    writeFile(path("abc.txt"), "abc");
    EXPECT_EQ(zip(path("report.txt")), Lines{});
    EXPECT_EQ(zip(path("abc.txt")), Lines{});
    const std::string py =
        "python3 -c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
        "print(\" \".join(\"%s:%d\" % (i.filename, i.compress_type) for i in z.infolist()))' ";
    EXPECT_EQ(capture(py + shellQuote(path("report.zip"))), "report.txt:8\n");
    EXPECT_EQ(capture(py + shellQuote(path("abc.zip"))), "abc.txt:0\n");
}

// Runs one zip job as an unprivileged user (for a suite run as root, whom file modes do not
// stop); returns the messages and the exit status the job runner printed.
std::string zipAsUnprivileged(const std::string& selection) {
    const std::string job =
        qEnvironmentVariable("TAMBERLO_BUILD_DIR").toStdString() + "/tamberlo-job";
    return capture("setpriv --reuid=65534 --regid=65534 --clear-groups " + shellQuote(job) +
                   " zip " + shellQuote(selection) + " 2>&1; echo status=$?");
}

TEST_F(ZipJob, UnreadableSourceEndsTheJobWithOneLineAndKeepsTheOlderArchive) {
    makeTree();
    writeFile(path("Photos.zip"), "the older archive");
    const std::string unreadable = path("Photos/sub/b.txt");
    const std::string expected =
        "Error trying to create Zip file.\r\nAccess to " + unreadable + " was denied.";
    if (::geteuid() == 0) {
        ::chmod(m_root.c_str(), 0777);
        EXPECT_EQ(run("chmod -R a+rwX " + shellQuote(m_root)), 0);
        ::chmod(unreadable.c_str(), 0);
        const std::string out = zipAsUnprivileged(path("Photos"));
        std::string stripped = expected;
        stripped.erase(stripped.find('\r'), 1);
        EXPECT_NE(out.find(stripped), std::string::npos) << out;
        EXPECT_NE(out.find("status=1"), std::string::npos) << out;
    } else {
        ::chmod(unreadable.c_str(), 0);
        EXPECT_EQ(zip(path("Photos")), Lines{expected});
    }
    EXPECT_EQ(readFile(path("Photos.zip")), "the older archive");
    // No temporary file is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_root))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Photos", "Photos.zip"}));
}

TEST_F(ZipJob, AStopAskedForLeavesNoArchiveAndNoTemporaryFile) {
    fs::create_directories(path("Big"));
    ASSERT_EQ(run("head -c 80000000 /dev/urandom > " + shellQuote(path("Big/noise.bin"))), 0);
    writeFile(path("Big.zip"), "older");
    zip(path("Big"), 1000000);
    ASSERT_EQ(m_lines.size(), 1u);
    const std::string line = m_lines[0];
    EXPECT_TRUE(line == "Error trying to create Zip file.\r\nAction aborted." ||
                line == "Error trying to create Zip file.\r\nAction aborted safely.")
        << line;
    EXPECT_EQ(readFile(path("Big.zip")), "older");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_root))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Big", "Big.zip"}));
}

}  // namespace
