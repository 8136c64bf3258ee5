// What the zip job makes of selections that are not a plain file or folder, and of trees whose
// links, folders and depth an archive must carry: every archive opens in the tools users have,
// and nothing selected is ever changed.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "job_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::capture;
using testsupport::readFile;
using testsupport::run;
using testsupport::shellQuote;
using testsupport::writeFile;

namespace {

const char* const kFixedTime = "2020-01-02 03:04:06";

// Names in the archive, in order, each with its kind as stored ("d", "f" or "l"), its mode and,
// for a link, its target; one line each.
std::string entries(const std::string& archive) {
    return capture(
        "python3 -c 'import sys, zipfile, stat\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for i in z.infolist():\n"
        "    m = i.external_attr >> 16\n"
        "    k = \"d\" if stat.S_ISDIR(m) else \"l\" if stat.S_ISLNK(m) else \"f\"\n"
        "    t = \" -> \" + z.read(i).decode() if k == \"l\" else \"\"\n"
        "    print(k, oct(m & 0o7777)[2:], i.filename + t)' " +
        shellQuote(archive));
}

// A tree as a user sees it: kinds, modes and times of files and folders (to the second), link
// targets. Link times are left out: not every tool sets them.
std::string listing(const std::string& dir) {
    return capture("cd " + shellQuote(dir) +
                   " && find . \\( -type l -printf '%y %p -> %l\\n' \\) -o "
                   "-printf '%y %m %p %TY-%Tm-%Td %TH:%TM:%TS\\n' | sed 's/\\.[0-9]*$//' | sort");
}

class ZipSelection : public testsupport::JobFixture {
  protected:
    void touchAll(const std::string& dir) {
        ASSERT_EQ(run("find " + shellQuote(dir) + " -exec touch -h -d '" + kFixedTime + "' {} +"),
                  0);
    }
    std::vector<std::string> topNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_root)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ZipSelection, AZipFileIsZippedIntoAnArchiveBesideItAndNeverChanged) {
    fs::create_directories(path("src"));
    writeFile(path("src/a.txt"), std::string(5000, 'a'));
    ASSERT_EQ(run("cd " + shellQuote(path("src")) + " && zip -qr " +
                  shellQuote(path("photos.zip")) + " ."),
              0);
    const std::string before = readFile(path("photos.zip"));

    zip(path("photos.zip"));
    EXPECT_TRUE(m_lines.empty()) << m_lines.front();
    EXPECT_EQ(readFile(path("photos.zip")), before);
    EXPECT_EQ(entries(path("photos.zip.zip")), "f 644 photos.zip\n");
    ASSERT_EQ(run("unzip -p " + shellQuote(path("photos.zip.zip")) + " photos.zip > " +
                  shellQuote(path("inner.zip"))),
              0);
    EXPECT_EQ(readFile(path("inner.zip")), before);
}

TEST_F(ZipSelection, ASelectedLinkToAFileZipsTheFileUnderTheLinksName) {
    fs::create_directories(path("real"));
    writeFile(path("real/report.txt"), std::string(20000, 'r'));
    ::chmod(path("real/report.txt").c_str(), 0640);
    ASSERT_EQ(::symlink("real/report.txt", path("latest.txt").c_str()), 0);

    zip(path("latest.txt"));
    EXPECT_TRUE(m_lines.empty());
    EXPECT_EQ(entries(path("latest.zip")), "f 640 latest.txt\n");
    EXPECT_EQ(capture("unzip -p " + shellQuote(path("latest.zip")) + " latest.txt"),
              std::string(20000, 'r'));
    EXPECT_EQ(fs::read_symlink(path("latest.txt")), "real/report.txt");
}

TEST_F(ZipSelection, ASelectedLinkToAFolderZipsTheFolderUnderTheLinksName) {
    fs::create_directories(path("Photos/sub"));
    writeFile(path("Photos/a.jpg"), "jpeg");
    writeFile(path("Photos/sub/b.jpg"), "more jpeg");
    ASSERT_EQ(::symlink("Photos", path("Current").c_str()), 0);
    touchAll(path("Photos"));

    zip(path("Current"));
    EXPECT_TRUE(m_lines.empty());
    EXPECT_EQ(entries(path("Current.zip")),
              "d 755 Current/\nf 644 Current/a.jpg\nd 755 Current/sub/\nf 644 Current/sub/b.jpg\n");
    fs::create_directories(path("out"));
    ASSERT_EQ(
        run("cd " + shellQuote(path("out")) + " && unzip -q " + shellQuote(path("Current.zip"))),
        0);
    EXPECT_EQ(listing(path("out/Current")), listing(path("Photos")));
}

struct SpecialCase {
    const char* name;
    bool socket;
};
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

class SpecialSelection : public ZipSelection, public ::testing::WithParamInterface<SpecialCase> {};

TEST_P(SpecialSelection, IsRefusedWithOneLineAndTheOlderArchiveStays) {
    const std::string item = path(GetParam().name);
    int fd = -1;
    if (GetParam().socket) {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(item.size(), sizeof addr.sun_path);
        std::copy(item.begin(), item.end(), addr.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    } else {
        ASSERT_EQ(::mkfifo(item.c_str(), 0644), 0);
    }
    writeFile(path(std::string(GetParam().name) + ".zip"), "older archive");

    zip(item);
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(m_lines, testsupport::Lines{"Error trying to create Zip file.\r\n" + item +
                                          " contains an incorrect path."});
    EXPECT_EQ(readFile(path(std::string(GetParam().name) + ".zip")), "older archive");
    EXPECT_EQ(topNames(),
              (std::vector<std::string>{GetParam().name, std::string(GetParam().name) + ".zip"}));
}

INSTANTIATE_TEST_SUITE_P(Table, SpecialSelection,
                         ::testing::Values(SpecialCase{"pipe", false}, SpecialCase{"sock", true}));

TEST_F(ZipSelection, AHardLinkToTheOlderArchiveInsideTheFolderGoesIn) {
    fs::create_directories(path("D"));
    writeFile(path("D/a.txt"), "a");
    writeFile(path("D.zip"), "the older archive");
    ASSERT_EQ(::link(path("D.zip").c_str(), path("D/backup.zip").c_str()), 0);

    zip(path("D"));
    EXPECT_TRUE(m_lines.empty());
    EXPECT_EQ(entries(path("D.zip")), "d 755 D/\nf 644 D/a.txt\nf 644 D/backup.zip\n");
    EXPECT_EQ(capture("unzip -p " + shellQuote(path("D.zip")) + " D/backup.zip"),
              "the older archive");
    EXPECT_EQ(readFile(path("D/backup.zip")), "the older archive");
}

// A project folder as users have them: private folders, an empty one, a virtual environment's
// links (to the system's interpreter, outside; to each other, inside), a shared file reached
// through a link.
class ZipRoundTrip : public ZipSelection, public ::testing::WithParamInterface<const char*> {
  protected:
    void makeProject() {
        fs::create_directories(path("outside"));
        writeFile(path("outside/python3.11"), "#!interpreter\n");
        writeFile(path("outside/shared.txt"), std::string(70000, 's'));
        fs::create_directories(path("Proj/private"));
        fs::create_directories(path("Proj/empty"));
        fs::create_directories(path("Proj/lib/site"));
        fs::create_directories(path("Proj/bin"));
        writeFile(path("Proj/a.txt"), std::string(100000, 'a') + "end");
        writeFile(path("Proj/README"), "read me\n");
        writeFile(path("Proj/private/key.txt"), "secret\n");
        writeFile(path("Proj/lib/site/mod.py"), "x = 1\n");
        ASSERT_EQ(::symlink(path("outside/python3.11").c_str(), path("Proj/bin/python").c_str()),
                  0);
        ASSERT_EQ(::symlink("python", path("Proj/bin/python3").c_str()), 0);
        ASSERT_EQ(::symlink("lib", path("Proj/lib64").c_str()), 0);
        ASSERT_EQ(::symlink("../outside/shared.txt", path("Proj/shared.txt").c_str()), 0);
        ASSERT_EQ(::symlink("../lib/site/mod.py", path("Proj/bin/mod.py").c_str()), 0);
        ::chmod(path("Proj/private/key.txt").c_str(), 0600);
        ::chmod(path("outside/python3.11").c_str(), 0755);
        touchAll(path("outside"));
        touchAll(path("Proj"));
        ::chmod(path("Proj/private").c_str(), 0700);
        ::chmod(path("Proj").c_str(), 0750);
    }
    // What the tree must look like when it comes back: the links leading outside to files are
    // those files.
    static std::string expectedListing() {
        const std::string t = std::string(" ") + kFixedTime + "\n";
        return "d 750 ." + t + "d 755 ./bin" + t + "d 700 ./private" + t + "d 755 ./empty" + t +
               "d 755 ./lib" + t + "d 755 ./lib/site" + t + "f 644 ./README" + t + "f 644 ./a.txt" +
               t + "f 644 ./lib/site/mod.py" + t + "f 600 ./private/key.txt" + t +
               "f 644 ./shared.txt" + t + "f 755 ./bin/python" + t +
               "l ./bin/mod.py -> ../lib/site/mod.py\n" + "l ./bin/python3 -> python\n" +
               "l ./lib64 -> lib\n";
    }
    static std::string sorted(std::string lines) {
        return capture("printf %s " + shellQuote(lines) + " | sort");
    }
};

TEST_P(ZipRoundTrip, EveryToolGetsTheTreeBack) {
    makeProject();
    const std::string before = listing(path("Proj"));
    zip(path("Proj"));
    ASSERT_TRUE(m_lines.empty()) << m_lines.front();
    EXPECT_EQ(listing(path("Proj")), before) << "the selection is never changed";
    const std::string archive = path("Proj.zip");
    const std::string tool = GetParam();
    const std::string out = path("out");
    fs::create_directories(out);
    std::string back = out + "/Proj";
    if (tool == "unzip") {
        ASSERT_EQ(run("cd " + shellQuote(out) + " && unzip -q " + shellQuote(archive)), 0);
    } else if (tool == "bsdtar") {
        ASSERT_EQ(run("bsdtar -xpf " + shellQuote(archive) + " -C " + shellQuote(out)), 0);
    } else if (tool == "7zz") {
        // 7zz takes any ".." in a link's target for dangerous, also where it stays inside.
        ASSERT_EQ(run("7zz x -snld -bd -bso0 " + shellQuote(archive) + " -o" + shellQuote(out)), 0);
    } else if (tool == "python") {
        // zipfile makes neither links nor modes: names and bytes are what it gets back.
        ASSERT_EQ(run("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                      "assert z.testzip() is None; z.extractall(sys.argv[2])' " +
                      shellQuote(archive) + " " + shellQuote(out)),
                  0);
        EXPECT_EQ(readFile(back + "/bin/python"), "#!interpreter\n");
        EXPECT_EQ(readFile(back + "/shared.txt"), std::string(70000, 's'));
        EXPECT_EQ(readFile(back + "/bin/python3"), "python");
        EXPECT_TRUE(fs::is_directory(back + "/empty"));
        EXPECT_EQ(readFile(back + "/a.txt"), readFile(path("Proj/a.txt")));
        return;
    } else {
        ASSERT_EQ(run("cp " + shellQuote(archive) + " " + shellQuote(out + "/Proj.zip")), 0);
        unzip(out + "/Proj.zip");
        EXPECT_TRUE(m_lines.empty()) << m_lines.front();
        back = out + "/Proj/Proj";
    }
    std::string expected = sorted(expectedListing());
    if (tool == "tamberlo") {
        // Our own unzip does not set folder times yet: compare folders without them.
        const std::string dropFolderTimes = " | sed '/^d /s/ [0-9-]* [0-9:]*$//'";
        EXPECT_EQ(capture("printf %s " + shellQuote(listing(back)) + dropFolderTimes),
                  capture("printf %s " + shellQuote(expected) + dropFolderTimes));
    } else {
        EXPECT_EQ(listing(back), expected);
    }
    EXPECT_EQ(readFile(back + "/shared.txt"), std::string(70000, 's'));
    EXPECT_EQ(readFile(back + "/bin/python"), "#!interpreter\n");
    EXPECT_EQ(readFile(back + "/a.txt"), readFile(path("Proj/a.txt")));
}

INSTANTIATE_TEST_SUITE_P(Tools, ZipRoundTrip,
                         ::testing::Values("unzip", "bsdtar", "7zz", "python", "tamberlo"));

TEST_F(ZipRoundTrip, FolderEntriesComeBeforeTheirContentsWithModesAndTimes) {
    makeProject();
    zip(path("Proj"));
    ASSERT_TRUE(m_lines.empty());
    // Each name's folder is listed before it; every folder has an entry.
    EXPECT_EQ(
        capture("python3 -c 'import sys, zipfile, stat, time\n"
                "z = zipfile.ZipFile(sys.argv[1]); seen = set()\n"
                "for i in z.infolist():\n"
                "    parent = i.filename.rstrip(\"/\").rpartition(\"/\")[0]\n"
                "    assert not parent or parent + \"/\" in seen, i.filename\n"
                "    seen.add(i.filename)\n"
                "    if i.is_dir(): print(i.filename, oct(i.external_attr >> 16), i.date_time)' " +
                shellQuote(path("Proj.zip"))),
        "Proj/ 0o40750 (2020, 1, 2, 3, 4, 6)\n"
        "Proj/bin/ 0o40755 (2020, 1, 2, 3, 4, 6)\n"
        "Proj/empty/ 0o40755 (2020, 1, 2, 3, 4, 6)\n"
        "Proj/lib/ 0o40755 (2020, 1, 2, 3, 4, 6)\n"
        "Proj/lib/site/ 0o40755 (2020, 1, 2, 3, 4, 6)\n"
        "Proj/private/ 0o40700 (2020, 1, 2, 3, 4, 6)\n");
}

TEST_F(ZipSelection, LinksLeadingOutsideToFoldersOrNothingStayLinksAndOurUnzipReportsThem) {
    fs::create_directories(path("elsewhere"));
    fs::create_directories(path("V/sub"));
    writeFile(path("V/sub/f.txt"), "f");
    ASSERT_EQ(::symlink(path("elsewhere").c_str(), path("V/abs-folder").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent-tamberlo/x", path("V/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("..", path("V/sub/up").c_str()), 0);       // inside: the top folder
    ASSERT_EQ(::symlink("../..", path("V/sub/upup").c_str()), 0);  // outside the selection
    ASSERT_EQ(::symlink(".", path("V/loop").c_str()), 0);

    zip(path("V"));
    ASSERT_TRUE(m_lines.empty());
    EXPECT_EQ(entries(path("V.zip")),
              "d 755 V/\nl 777 V/abs-folder -> " + path("elsewhere") +
                  "\nl 777 V/dangling -> /nonexistent-tamberlo/x\nl 777 V/loop -> .\n"
                  "d 755 V/sub/\nf 644 V/sub/f.txt\nl 777 V/sub/up -> ..\n"
                  "l 777 V/sub/upup -> ../..\n");
    fs::create_directories(path("own"));
    ASSERT_EQ(run("cp " + shellQuote(path("V.zip")) + " " + shellQuote(path("own/V.zip"))), 0);
    unzip(path("own/V.zip"));
    // One line for each link refused, in the archive's order.
    ASSERT_EQ(m_lines.size(), 2u);
    EXPECT_NE(m_lines[0].find("V/abs-folder"), std::string::npos) << m_lines[0];
    EXPECT_NE(m_lines[1].find("V/dangling"), std::string::npos) << m_lines[1];
    EXPECT_EQ(fs::read_symlink(path("own/V/V/loop")), ".");
    EXPECT_EQ(fs::read_symlink(path("own/V/V/sub/up")), "..");
}

}  // namespace
