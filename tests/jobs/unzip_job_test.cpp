#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <filesystem>

#include "job_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::capture;
using testsupport::readFile;
using testsupport::run;
using testsupport::shellQuote;
using testsupport::writeFile;

namespace {

class UnzipJob : public testsupport::JobFixture {
protected:
    // photos.zip: a.txt, sub/b.txt and an empty folder, made by Info-ZIP zip.
    std::string makePhotos() {
        fs::create_directories(path("src/sub"));
        fs::create_directories(path("src/empty"));
        writeFile(path("src/a.txt"), "alpha\n");
        writeFile(path("src/sub/b.txt"), std::string(200000, 'b'));
        EXPECT_EQ(run("cd " + shellQuote(path("src")) + " && zip -qr ../photos.zip a.txt sub empty"), 0);
        return path("photos.zip");
    }
};

TEST_F(UnzipJob, ArchiveOnTheCommandLineIsUnzippedBesideItAtStartUp) {
    const std::string archive = makePhotos();
    CTamberloDlg dlg;
    dlg.m_strCmdLinePath = archive;
    dlg.OnInitDialog();
    // The window comes up idle; the unzip starts when the posted message arrives.
    EXPECT_EQ(dlg.m_lblSelection.text(), QStringLiteral("No file or folder has been selected !"));
    ASSERT_TRUE(testsupport::waitFor([&] { return dlg.IsJobRunning() || dlg.m_progress.value() == 100; }));
    EXPECT_EQ(dlg.m_lblSelection.text(), QStringLiteral("photos.zip"));
    EXPECT_EQ(dlg.m_lblSelection.textColor(), QColor(0, 153, 0));
    ASSERT_TRUE(testsupport::waitFor([&] { return !dlg.IsJobRunning(); }));

    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_EQ(readFile(path("photos/a.txt")), "alpha\n");
    EXPECT_EQ(readFile(path("photos/sub/b.txt")), std::string(200000, 'b'));
    EXPECT_TRUE(fs::is_directory(path("photos/empty")));
    EXPECT_EQ(dlg.m_progress.value(), 100);
    EXPECT_EQ(dlg.m_progress.maximum(), 100);
    EXPECT_EQ(dlg.m_nDoneBytes.load(), dlg.m_nTotalBytes.load());
    EXPECT_EQ(dlg.m_nTotalBytes.load(), 200006);
    for (auto* b : dlg.fiveButtons()) EXPECT_TRUE(b->isEnabled());
}

TEST_F(UnzipJob, ExistingTargetIsKeptAndSamePathsReplacedReadOnlyToo) {
    const std::string archive = makePhotos();
    fs::create_directories(path("photos"));
    writeFile(path("photos/a.txt"), "old");
    ::chmod(path("photos/a.txt").c_str(), 0444);
    writeFile(path("photos/mine.txt"), "keep me");
    unzip(archive);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(readFile(path("photos/a.txt")), "alpha\n");
    EXPECT_EQ(readFile(path("photos/mine.txt")), "keep me");
}

struct FailureCase {
    const char* what;
    std::function<std::string(const std::string& root)> make;  // returns the archive path
    std::function<std::string(const std::string& archive)> line;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class UnzipFailures : public UnzipJob, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UnzipFailures, EndInOneReportAndABarThatIsNotFilled) {
    const FailureCase& c = GetParam();
    const std::string archive = c.make(m_root);
    unzip(archive);
    ASSERT_EQ(m_boxes.size(), 1u) << c.what;
    EXPECT_EQ(m_boxes[0], report({c.line(archive)})) << c.what;
    EXPECT_FALSE(barFull()) << c.what;
    for (auto* b : m_dlg->fiveButtons()) EXPECT_TRUE(b->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnzipFailures,
    ::testing::Values(
        FailureCase{"not a zip",
                    [](const std::string& root) {
                        writeFile(root + "/notes.zip", std::string(5000, 'x'));
                        return root + "/notes.zip";
                    },
                    [](const std::string&) { return std::string("Damaged or not a zip file."); }},
        FailureCase{"missing archive",
                    [](const std::string& root) { return root + "/gone.zip"; },
                    [](const std::string& a) { return a + " was not found."; }},
        FailureCase{"no extension: no target folder",
                    [](const std::string& root) {
                        writeFile(root + "/archive", "PK");
                        return root + "/archive";
                    },
                    [](const std::string&) { return std::string("Unable to create folder: "); }},
        FailureCase{"target folder cannot be made",
                    [](const std::string& root) { return root + "/absent/x.zip"; },
                    [](const std::string& a) {
                        return "Unable to create folder: " + a.substr(0, a.size() - 4);
                    }}),
    [](const auto& testInfo) {
        std::string n = testInfo.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(UnzipJob, AnArchiveNamedOnlyByItsExtensionNeverUnzipsIntoItsOwnFolder) {
    // The archive holds a.txt, and so does the folder it lies in.
    fs::create_directories(path("src"));
    writeFile(path("src/a.txt"), "from the archive");
    for (const std::string name : {".zip", " .zip", "..zip"}) {
        fs::create_directories(path("box/inner"));
        writeFile(path("box/a.txt"), "mine");
        writeFile(path("box/inner/a.txt"), "mine");
        ASSERT_EQ(run("cd " + shellQuote(path("src")) + " && zip -q " +
                      shellQuote(path("box/inner/" + name)) + " a.txt"),
                  0);
        m_boxes.clear();
        unzip(path("box/inner/" + name));
        ASSERT_EQ(m_boxes.size(), 1u) << name;
        EXPECT_EQ(m_boxes[0], report({"Unable to create folder: "})) << name;
        EXPECT_EQ(readFile(path("box/inner/a.txt")), "mine") << name;
        EXPECT_EQ(readFile(path("box/a.txt")), "mine") << name;
        fs::remove_all(path("box"));
    }
}

TEST_F(UnzipJob, EncryptedThirdEntryStopsTheJobAfterTheFirstTwo) {
    fs::create_directories(path("src"));
    writeFile(path("src/1.txt"), "one");
    writeFile(path("src/2.txt"), "two");
    writeFile(path("src/3.txt"), "three");
    writeFile(path("src/4.txt"), "four");
    const std::string cd = "cd " + shellQuote(path("src")) + " && ";
    ASSERT_EQ(run(cd + "zip -q ../set.zip 1.txt 2.txt && zip -q -P secret ../set.zip 3.txt && "
                       "zip -q ../set.zip 4.txt"),
              0);
    unzip(path("set.zip"));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], report({"The file is password protected"}));
    EXPECT_EQ(readFile(path("set/1.txt")), "one");
    EXPECT_EQ(readFile(path("set/2.txt")), "two");
    EXPECT_FALSE(fs::exists(path("set/3.txt")));
    EXPECT_FALSE(fs::exists(path("set/4.txt")));
}

TEST_F(UnzipJob, NamesLeadingOutsideAreReportedAndNothingLandsOutside) {
    // Built with python3 so that the stored names are exactly as written.
    const std::string script =
        "import zipfile\n"
        "z = zipfile.ZipFile('" + path("evil.zip") + "', 'w')\n"
        "z.writestr('good.txt', 'fine')\n"
        "z.writestr('../escaped.txt', 'bad')\n"
        "z.writestr('/abs/rooted.txt', 'rooted')\n"
        "z.close()\n";
    writeFile(path("make.py"), script);
    ASSERT_EQ(run("python3 " + shellQuote(path("make.py"))), 0);
    unzip(path("evil.zip"));
    EXPECT_EQ(readFile(path("evil/good.txt")), "fine");
    EXPECT_FALSE(fs::exists(path("escaped.txt")));
    EXPECT_FALSE(fs::exists("/abs/rooted.txt"));
    // A leading separator counts for nothing: the entry lands inside the folder.
    EXPECT_EQ(readFile(path("evil/abs/rooted.txt")), "rooted");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("../escaped.txt"), std::string::npos) << m_boxes[0];
    EXPECT_FALSE(barFull());
}

TEST_F(UnzipJob, ClosingTheWindowDuringALargeEntryAbortsIt) {
    // Random data does not compress, so the entry is large on disk and slow enough to close under.
    ASSERT_EQ(run("head -c 120000000 /dev/urandom > " + shellQuote(path("big.bin"))), 0);
    ASSERT_EQ(run("cd " + shellQuote(m_root) + " && zip -q -0 big.zip big.bin"), 0);
    auto closing = std::make_unique<testsupport::ClosedAtFirstProgressDlg>();
    auto* dlg = closing.get();
    useDialog(std::move(closing));
    m_dlg->show();
    m_dlg->ShowSelection(path("big.zip"), kUnzipColor);
    m_dlg->OnBnClickedUnzip();
    // Closing waits for the worker, so the job is over once the window is hidden.
    ASSERT_TRUE(testsupport::waitFor([dlg] { return dlg->closeWhenAsked(); }));
    EXPECT_FALSE(m_dlg->IsJobRunning());
    ASSERT_EQ(m_dlg->m_arrErrors.size(), 1u);
    const std::string line = m_dlg->m_arrErrors[0];
    EXPECT_TRUE(line == "Action aborted." || line == "Action aborted safely.") << line;
    EXPECT_LT(fs::file_size(path("big/big.bin")), 120000000u);
    EXPECT_TRUE(m_boxes.empty());  // the window is gone: no box after it
}

TEST_F(UnzipJob, TwoJobsInARowStartFromAnEmptyBarAndErrorList) {
    writeFile(path("bad.zip"), "not a zip at all");
    unzip(path("bad.zip"));
    ASSERT_EQ(m_boxes.size(), 1u);
    const std::string archive = makePhotos();
    unzip(archive);
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_dlg->m_arrErrors.empty());
    EXPECT_TRUE(barFull());
}

TEST_F(UnzipJob, ArchiveOfEmptyFilesNeverMovesTheBarUntilTheEnd) {
    fs::create_directories(path("src"));
    writeFile(path("src/e1"), "");
    writeFile(path("src/e2"), "");
    ASSERT_EQ(run("cd " + shellQuote(path("src")) + " && zip -q ../empty.zip e1 e2"), 0);
    unzip(path("empty.zip"));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_dlg->m_nTotalBytes.load(), 0);
    EXPECT_TRUE(fs::exists(path("empty/e1")));
    EXPECT_TRUE(barFull());
}

}  // namespace
