#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include "zipkit/zip_archive.h"
#include "zipkit_fixtures.h"

using namespace zipkit_test;

namespace {

// One line per entry: name, method, made-by system, external attributes, flag bits.
const char* const kDescribe = R"(
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    print(i.filename, i.compress_type, i.create_system, hex(i.external_attr), i.flag_bits & 0x800, sep='|')
)";

std::map<std::string, std::vector<std::string>> describe(const std::string& archive) {
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream lines(pythonCapture(kDescribe, {archive}));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string f; std::getline(parts, f, '|');) fields.push_back(f);
        out[fields[0]] = fields;
    }
    return out;
}

struct Tree {
    TempDir t;
    std::string root;
    Tree() : root(t / "Photos") {
        writeFile(root + "/a.txt", compressibleText(300000));
        writeFile(root + "/sub/deeper/b.bin", randomBytes(100000));
        writeFile(root + "/sub/README", compressibleText(5000));
        writeFile(root + "/tiny.txt", "abc");
        writeFile(root + "/run.sh", "#!/bin/sh\necho hello\n");
        writeFile(root + "/\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.txt", "non-ASCII name");
        fs::create_directories(root + "/empty/inner");
        chmod((root + "/run.sh").c_str(), 0755);
        symlink("a.txt", (root + "/link").c_str());
        run("touch -h -d '2011-12-13 14:15:16 UTC' " + quote(root) + "/* " + quote(root) +
            "/sub/deeper/b.bin");
    }
};

TEST(ZipWrite, TheWholeTreeSurvivesTheToolsUsersHave) {
    Tree tree;
    const std::string archive = tree.t / "Photos.zip";
    zipFolder(tree.root, archive);

    EXPECT_TRUE(run("unzip -tq " + quote(archive)));
    EXPECT_TRUE(run("7zz t -bd -bso0 " + quote(archive)));
    EXPECT_TRUE(python("import sys, zipfile; assert zipfile.ZipFile(sys.argv[1]).testzip() is None",
                       {archive}));

    ASSERT_TRUE(run("unzip -q " + quote(archive) + " -d " + quote(tree.t / "back")));
    const std::string back = tree.t / "back/Photos";
    EXPECT_EQ(listTree(back), listTree(tree.root));
    for (const char* f : {"a.txt", "sub/deeper/b.bin", "sub/README", "tiny.txt", "run.sh"})
        EXPECT_EQ(readFile(back + "/" + f), readFile(tree.root + "/" + f)) << f;
    EXPECT_EQ(readFile(back + "/\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.txt"), "non-ASCII name");
    EXPECT_EQ(fs::read_symlink(back + "/link"), "a.txt");
    EXPECT_TRUE(fs::is_directory(back + "/empty/inner"));
    struct stat st;
    ASSERT_EQ(stat((back + "/run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(st.st_mtime, 1323785716);
}

TEST(ZipWrite, EntriesCarryMethodAttributesAndNameFlag) {
    Tree tree;
    const std::string archive = tree.t / "Photos.zip";
    zipFolder(tree.root, archive);
    auto entries = describe(archive);
    // name -> compress_type, create_system, external_attr, utf8 flag
    EXPECT_EQ(entries["Photos/"][1], "0");
    EXPECT_EQ(entries["Photos/"][2], "3");
    EXPECT_EQ(entries["Photos/a.txt"][1], "8");
    EXPECT_EQ(entries["Photos/tiny.txt"][1], "0") << "files under 5 bytes are stored";
    EXPECT_EQ(entries["Photos/sub/deeper/b.bin"][1], "0") << "incompressible data is stored";
    EXPECT_EQ(entries["Photos/run.sh"][3], "0x81ed0000");
    EXPECT_EQ(entries["Photos/empty/inner/"][3], "0x41ed0010");
    EXPECT_EQ(entries["Photos/link"][3].substr(0, 6), "0xa1ff");
    EXPECT_EQ(entries["Photos/a.txt"][4], "0") << "plain ASCII names are not flagged";
    EXPECT_EQ(entries["Photos/\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.txt"][4], "2048");
    EXPECT_EQ(entries["Photos/empty/"][3], "0x41ed0010") << "every folder has an entry of its own";
}

TEST(ZipWrite, OurOwnArchivesReadBackThroughTheKit) {
    Tree tree;
    const std::string archive = tree.t / "Photos.zip";
    zipFolder(tree.root, archive);
    fs::create_directories(tree.t / "mine");
    EXPECT_TRUE(extractAll(archive, tree.t / "mine").empty());
    EXPECT_EQ(listTree(tree.t / "mine/Photos"), listTree(tree.root));
    EXPECT_EQ(readFile(tree.t / "mine/Photos/sub/deeper/b.bin"),
              readFile(tree.root + "/sub/deeper/b.bin"));
}

TEST(ZipWrite, ProgressCountsFilesThenBlocksThenZeroPerFile) {
    TempDir t;
    const std::string dir = t / "many";
    for (int i = 0; i < 300; ++i) writeFile(dir + "/f" + std::to_string(i) + ".txt", "12345678");
    writeFile(dir + "/big.txt", compressibleText(150000));
    RecordingCallback cb;
    zipFolder(dir, t / "many.zip", &cb);
    ASSERT_GE(cb.amounts.size(), 2u);
    EXPECT_EQ(cb.amounts[0], 256u);
    EXPECT_EQ(cb.amounts[1], 45u);
    std::uint64_t bytes = 0;
    int zeros = 0;
    for (std::size_t i = 2; i < cb.amounts.size(); ++i) {
        EXPECT_LE(cb.amounts[i], 65536u);
        bytes += cb.amounts[i];
        zeros += cb.amounts[i] == 0;
    }
    EXPECT_EQ(bytes, 300u * 8 + 150000);
    EXPECT_GE(zeros, 301);
}

// Hears the total and what is read after it; answers false from its `stopAt`-th notification on.
class TotalCallback : public CZipActionCallback {
  public:
    explicit TotalCallback(int stopAt = 0) : m_stopAt(stopAt) {}
    bool operator()(std::uint64_t uProgress) override {
        std::lock_guard lock(m_mutex);
        ++calls;
        if (!totals.empty()) readAfter += uProgress;
        return m_stopAt == 0 || calls < m_stopAt;
    }
    void SetTotal(std::uint64_t uTotalToDo) override { totals.push_back(uTotalToDo); }

    std::vector<std::uint64_t> totals;  // on the calling thread only
    std::uint64_t readAfter = 0;
    int calls = 0;

  private:
    std::mutex m_mutex;
    int m_stopAt;
};

// The total comes from the walk that adds, before any data is read, and is exactly what is read:
// what the filter leaves out and links kept as links count nothing, and no link is followed.
TEST(ZipWrite, TheTotalIsToldFirstAndIsWhatIsRead) {
    TempDir t;
    writeFile(t / "d/a.txt", std::string(100, 'a'));
    writeFile(t / "d/README", std::string(20, 'r'));
    writeFile(t / "d/sub/b.bin", std::string(3, 'b'));
    writeFile(t / "outside.txt", std::string(7, 'o'));
    ASSERT_EQ(::symlink("..", (t / "d/sub/loop").c_str()), 0);
    ASSERT_EQ(::symlink("../../outside.txt", (t / "d/sub/out.txt").c_str()), 0);
    struct Case {
        const char* pattern;
        std::uint64_t total;
    };
    for (const Case c : {Case{"*", 130}, Case{"*.*", 110}}) {
        TotalCallback cb;
        CZipArchive zip;
        zip.SetCallback(&cb, CZipActionCallback::cbAll & ~CZipActionCallback::cbCount);
        zip.Open(t / "d.zip", CZipArchive::zipCreate);
        zip.SetRootPath(t.path());
        ZipArchiveLib::CNameFileFilter filter(c.pattern, false, ZipArchiveLib::CFileFilter::toFile,
                                              false);
        zip.AddNewFiles(t / "d", filter);
        EXPECT_EQ(cb.totals, std::vector<std::uint64_t>{c.total}) << c.pattern;
        EXPECT_EQ(cb.readAfter, c.total) << c.pattern;
        EXPECT_TRUE(zip.AddNewFile(t / "d/a.txt", -1, true));
        EXPECT_EQ(cb.totals, (std::vector<std::uint64_t>{c.total, 100})) << c.pattern;
        zip.Close();
    }
}

// A stop is heard while a large folder is listed, before anything is read or added.
TEST(ZipWrite, AStopIsHeardWhileTheFolderIsListed) {
    TempDir t;
    for (int i = 0; i < 600; ++i) writeFile(t / ("d/f" + std::to_string(i)), "x");
    TotalCallback cb(1);
    CZipArchive zip;
    zip.SetCallback(&cb, CZipActionCallback::cbAll & ~CZipActionCallback::cbCount);
    zip.Open(t / "d.zip", CZipArchive::zipCreate);
    zip.SetRootPath(t.path());
    ZipArchiveLib::CNameFileFilter filter("*", false, ZipArchiveLib::CFileFilter::toFile, false);
    try {
        zip.AddNewFiles(t / "d", filter);
        ADD_FAILURE() << "not stopped";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.m_iCause, CZipException::abortedAction);
    }
    zip.Close(CZipArchive::afAfterException);
    EXPECT_TRUE(cb.totals.empty());
    EXPECT_EQ(cb.calls, 1);
    EXPECT_FALSE(fs::exists(t / "d.zip"));
}

// Changes the tree once it is listed: the total is told between the listing and the reading.
class ChangeAfterListing : public CZipActionCallback {
  public:
    explicit ChangeAfterListing(std::function<void()> change) : m_change(std::move(change)) {}
    bool operator()(std::uint64_t) override { return true; }
    void SetTotal(std::uint64_t) override {
        if (m_change) std::exchange(m_change, nullptr)();
    }

  private:
    std::function<void()> m_change;
};

// Files are opened, stated and read on the pool once the tree is listed, so what changed since
// is what goes in: a file gone is passed over, one grown past the whole-file limit goes in whole
// (stored), and a file's new time and mode are its entry's.
TEST(ZipWrite, WhatChangedSinceTheListingIsWhatGoesIn) {
    TempDir t;
    writeFile(t / "D/gone.txt", "soon gone");
    writeFile(t / "D/grows.txt", "small");
    writeFile(t / "D/touched.txt", "same text");
    // Past the 64 KiB that smallSettings reads whole.
    const std::string grown = compressibleText(200000);
    ChangeAfterListing cb([&] {
        fs::remove(t / "D/gone.txt");
        writeFile(t / "D/grows.txt", grown);
        run("touch -d '2015-06-07 08:09:10' " + quote(t / "D/touched.txt"));
        ::chmod((t / "D/touched.txt").c_str(), 0600);
    });
    zipFolder(t / "D", t / "D.zip", smallSettings(), &cb);

    EXPECT_TRUE(run("unzip -tq " + quote(t / "D.zip")));
    EXPECT_TRUE(run("7zz t -bd -bso0 " + quote(t / "D.zip")));
    const auto entries = describe(t / "D.zip");
    std::vector<std::string> names;
    for (const auto& [name, fields] : entries) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"D/", "D/grows.txt", "D/touched.txt"}));
    EXPECT_EQ(entries.at("D/grows.txt")[1], "0") << "stored";
    EXPECT_EQ(capture("unzip -p " + quote(t / "D.zip") + " D/grows.txt"), grown);
    EXPECT_EQ(entries.at("D/touched.txt")[3], "0x81800000") << "mode 0100600";
    EXPECT_EQ(
        pythonCapture("import sys, zipfile\n"
                      "print(zipfile.ZipFile(sys.argv[1]).getinfo('D/touched.txt').date_time)",
                      {t / "D.zip"}),
        "(2015, 6, 7, 8, 9, 10)\n");
}

// A file replaced by a FIFO once listed is refused when it is opened, not waited on.
TEST(ZipWrite, AFileReplacedByAFifoSinceTheListingFailsTheArchive) {
    TempDir t;
    writeFile(t / "D/a.txt", "a");
    writeFile(t / "D/b.txt", "b");
    ChangeAfterListing cb([&] {
        fs::remove(t / "D/b.txt");
        ASSERT_EQ(::mkfifo((t / "D/b.txt").c_str(), 0644), 0);
    });
    try {
        zipFolder(t / "D", t / "D.zip", &cb);
        ADD_FAILURE() << "a FIFO went in";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_lOsError, EINVAL);
        EXPECT_EQ(e.m_strFileName, t / "D/b.txt");
    }
    EXPECT_FALSE(fs::exists(t / "D.zip"));
}

TEST(ZipWrite, TheFilterDecidesWhichFilesGoIn) {
    TempDir t;
    writeFile(t / "D/with.dot", "x");
    writeFile(t / "D/nodot", "x");
    writeFile(t / "D/sub/also.txt", "x");
    zipFolder(t / "D", t / "D.zip", nullptr, "*.*");
    std::vector<std::string> names;
    for (const auto& [name, fields] : describe(t / "D.zip")) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"D/", "D/sub/", "D/sub/also.txt", "D/with.dot"}));
}

TEST(ZipWrite, CancellingLeavesNoArchiveAndNoTemporaryFile) {
    for (int stopAt : {1, 2, 4}) {
        TempDir t;
        writeFile(t / "D/big.txt", compressibleText(400000));
        writeFile(t / "D/other.txt", compressibleText(1000));
        RecordingCallback cb(stopAt);
        try {
            zipFolder(t / "D", t / "D.zip", &cb);
            ADD_FAILURE() << "not stopped at " << stopAt;
        } catch (const CZipException& e) {
            EXPECT_TRUE(e.m_iCause == 206 || e.m_iCause == 207) << e.m_iCause;
        }
        std::vector<std::string> top;
        for (const auto& e : fs::directory_iterator(t.path()))
            top.push_back(e.path().filename().string());
        EXPECT_EQ(top, std::vector<std::string>{"D"}) << "stopped at " << stopAt;
    }
}

TEST(ZipWrite, AFailedJobLeavesAnOlderArchiveUntouched) {
    TempDir t;
    writeFile(t / "D.zip", "older archive");
    writeFile(t / "D/ok.txt", compressibleText(10000));
    CZipArchive zip;
    zip.Open(t / "D.zip", CZipArchive::zipCreate);
    zip.SetRootPath(t.path());
    EXPECT_TRUE(zip.AddNewFile(t / "D/ok.txt"));
    try {
        zip.AddNewFile(t / "D/vanished.txt");
        ADD_FAILURE();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.GetErrorMessage(), t / "D/vanished.txt" + " was not found.");
    }
    zip.Close(CZipArchive::afAfterException);
    EXPECT_EQ(readFile(t / "D.zip"), "older archive");
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(t.path()))
        top.push_back(e.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"D", "D.zip"}));
}

TEST(ZipWrite, AnArchiveIsNeverAddedToItselfButAnOlderOneIs) {
    TempDir t;
    writeFile(t / "D/a.txt", "a");
    writeFile(t / "D/D.zip", "an older archive inside the folder");
    // The archive is written inside the very folder being zipped: the older file it replaces is
    // part of the tree and goes in, so replacing it loses nothing.
    CZipArchive zip;
    zip.Open(t / "D/D.zip", CZipArchive::zipCreate);
    zip.SetRootPath(t / "D");
    ZipArchiveLib::CNameFileFilter all;
    zip.AddNewFiles(t / "D", all);
    zip.Close();
    std::vector<std::string> names;
    for (const auto& [name, fields] : describe(t / "D/D.zip")) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"D.zip", "a.txt"}));
    EXPECT_EQ(capture("unzip -p " + quote(t / "D/D.zip") + " D.zip"),
              "an older archive inside the folder");
}

TEST(ZipWrite, ASingleFileGetsItsOwnName) {
    TempDir t;
    writeFile(t / "docs/report.txt", compressibleText(2000));
    CZipArchive zip;
    zip.Open(t / "docs/report.zip", CZipArchive::zipCreate);
    zip.SetRootPath(t / "docs");
    EXPECT_TRUE(zip.AddNewFile(t / "docs/report.txt"));
    zip.Close();
    EXPECT_TRUE(run("unzip -tq " + quote(t / "docs/report.zip")));
    EXPECT_EQ(describe(t / "docs/report.zip").count("report.txt"), 1u);
}

TEST(ZipWrite, AnArchiveThatCannotBeCreatedNamesItsPath) {
    TempDir t;
    CZipArchive zip;
    try {
        zip.Open(t / "no/such/folder/x.zip", CZipArchive::zipCreate);
        ADD_FAILURE();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e.m_strFileName, t / "no/such/folder/x.zip");
    }
}

}  // namespace
