// Trees deeper than PATH_MAX: the zip job walks them relative to open folders, with a bounded
// number of descriptors, and a failure deep inside still reads with its cause.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "job_fixture.h"
#include "test_support.h"

using testsupport::capture;
using testsupport::run;
using testsupport::shellQuote;

namespace {

constexpr int kDepth = 2500;  // "d/" 2500 times: 5000 bytes, beyond PATH_MAX (4096)

class ZipDeepTree : public testsupport::JobFixture {
  protected:
    // <under>/Deep/d/d/.../d/leaf.txt with `depth` levels named `level`, made one level at a time
    // since no whole path can name it.
    void makeDeepTree(const std::string& under = {}, int depth = kDepth,
                      const std::string& level = "d") {
        m_deep = under.empty() ? path("Deep") : under + "/Deep";
        std::filesystem::create_directories(m_deep);
        int fd = ::open(m_deep.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < depth; ++i) {
            ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0);
            const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            ASSERT_GE(next, 0);
            fd = next;
        }
        const int file = ::openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, "deep down\n", 10), 10);
        ::close(file);
        m_bottom = fd;
    }
    void TearDown() override {
        if (m_bottom >= 0) ::close(m_bottom);
        // QTemporaryDir cannot remove what no path reaches; rm can.
        run("rm -rf " + shellQuote(m_root) + "/*");
        JobFixture::TearDown();
    }
    static std::string deepName(int depth, const std::string& level = "d") {
        std::string name = "Deep/";
        for (int i = 0; i < depth; ++i) name += level + "/";
        return name + "leaf.txt";
    }
    std::string jobRunner() const {
        return qEnvironmentVariable("TAMBERLO_BUILD_DIR").toStdString() + "/tamberlo-job";
    }
    int m_bottom = -1;
    std::string m_deep;
};

TEST_F(ZipDeepTree, IsZippedWithFewDescriptorsAndComesBackThroughEveryTool) {
    // The selection's own path is short enough to name, the paths below it are not; the names
    // in the archive (about 2200 bytes) stay below what every unzipper takes.
    std::string parent = m_root;
    for (int i = 0; i < 10; ++i) parent += "/" + std::string(200, 'p');
    // Long names keep the levels few, which Info-ZIP's unzip needs to finish in good time.
    constexpr int kLevels = 200;
    const std::string level(10, 'd');
    makeDeepTree(parent, kLevels, level);
    const std::string name = deepName(kLevels, level);
    // Far fewer descriptors than levels: holding one per level would run out.
    const std::string out = capture("ulimit -n 128 && " + shellQuote(jobRunner()) + " zip " +
                                    shellQuote(m_deep) + " 2>&1; echo status=$?");
    EXPECT_EQ(out, "status=0\n");
    const std::string archive = parent + "/Deep.zip";
    EXPECT_EQ(
        capture(
            "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
            "assert z.testzip() is None; n = z.namelist(); "
            "print(len(n), n[0], n[-1] == sys.argv[2], z.read(sys.argv[2]).decode(), end=\"\")' " +
            shellQuote(archive) + " " + shellQuote(name)),
        std::to_string(kLevels + 2) + " Deep/ True deep down\n");
    EXPECT_EQ(run("7zz t -bd -bso0 " + shellQuote(archive)), 0);
    EXPECT_EQ(capture("bsdtar -tf " + shellQuote(archive) + " | wc -l"),
              std::to_string(kLevels + 2) + "\n");
    std::filesystem::create_directories(path("out"));
    ASSERT_EQ(run("cd " + shellQuote(path("out")) + " && unzip -q " + shellQuote(archive)), 0);
    EXPECT_EQ(testsupport::readFile(path("out/" + name)), "deep down\n");
}

TEST_F(ZipDeepTree, DeeperThanAnyUnzipperTakesStillMakesAnArchive) {
    makeDeepTree();
    EXPECT_EQ(
        capture(shellQuote(jobRunner()) + " zip " + shellQuote(m_deep) + " 2>&1; echo status=$?"),
        "status=0\n");
    EXPECT_EQ(capture("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                      "assert z.testzip() is None; print(len(z.namelist()), "
                      "z.read(sys.argv[2]).decode(), end=\"\")' " +
                      shellQuote(path("Deep.zip")) + " " + shellQuote(deepName(kDepth))),
              std::to_string(kDepth + 2) + " deep down\n");
}

TEST_F(ZipDeepTree, AnUnreadableFileDeepDownIsReportedWithItsCauseReadable) {
    makeDeepTree();
    ASSERT_EQ(::fchmodat(m_bottom, "leaf.txt", 0, 0), 0);
    std::string out;
    if (::geteuid() == 0) {
        // Root reads anything: the job runs as an unprivileged user.
        ::chmod(m_root.c_str(), 0777);
        ASSERT_EQ(run("chmod -R a+rwX " + shellQuote(path("Deep"))), 0);
        ASSERT_EQ(::fchmodat(m_bottom, "leaf.txt", 0, 0), 0);
        out = capture("setpriv --reuid=65534 --regid=65534 --clear-groups " +
                      shellQuote(jobRunner()) + " zip " + shellQuote(path("Deep")) +
                      " 2>&1; echo status=$?");
    } else {
        out = capture(shellQuote(jobRunner()) + " zip " + shellQuote(path("Deep")) +
                      " 2>&1; echo status=$?");
    }
    EXPECT_NE(out.find("Error trying to create Zip file.\nAccess to " + path("Deep/d/d/")),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("/d/d/leaf.txt was denied."), std::string::npos) << out;
    EXPECT_NE(out.find("..."), std::string::npos) << out;
    EXPECT_LT(out.size(), 1000u) << out;
    EXPECT_NE(out.find("status=1"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(path("Deep.zip")));
}

}  // namespace
