// Hostile archives: nothing may ever be written outside the target folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "zipkit/zip_archive.h"
#include "zipkit_fixtures.h"

using namespace zipkit_test;

namespace {

constexpr int kLink = 0120777;

// A target folder "t/out" beside "t/outside", which must stay empty.
struct Sandbox {
    TempDir t;
    Sandbox() {
        fs::create_directories(t / "out");
        fs::create_directories(t / "outside");
    }
    std::string out() const { return t / "out"; }
    std::vector<std::string> extract(const std::string& entriesJson) {
        pythonZip(t / "x.zip", entriesJson);
        return extractAll(t / "x.zip", out());
    }
    void expectOutsideUntouched() {
        EXPECT_EQ(listTree(t / "outside"), std::vector<std::string>{});
        std::vector<std::string> top;
        for (const auto& e : fs::directory_iterator(t.path()))
            top.push_back(e.path().filename().string());
        std::sort(top.begin(), top.end());
        EXPECT_EQ(top, (std::vector<std::string>{"out", "outside", "x.zip"}));
    }
};

TEST(ExtractSafety, NamesAreSplitAndDotDotNeverClimbs) {
    Sandbox s;
    const auto skipped = s.extract(R"([
        {"name": "../evil.txt", "data": "x"},
        {"name": "..\\evil2.txt", "data": "x", "system": 0},
        {"name": "deep/../../evil.txt", "data": "x"},
        {"name": "/abs/rooted.txt", "data": "abs"},
        {"name": "win\\style\\name.txt", "data": "win", "system": 11},
        {"name": "..\\unix\\name.txt", "data": "unix", "system": 3},
        {"name": "./dot/./ted//name.txt", "data": "dot"}])");
    EXPECT_EQ(skipped,
              (std::vector<std::string>{
                  "Skipped \"../evil.txt\": its path leads outside the target folder.",
                  "Skipped \"..\\evil2.txt\": its path leads outside the target folder.",
                  "Skipped \"deep/../../evil.txt\": its path leads outside the target folder."}));
    // A backslash separates only in names from systems that use it; from Unix it is a character.
    EXPECT_EQ(listTree(s.out()),
              (std::vector<std::string>{"..\\unix\\name.txt", "abs/", "abs/rooted.txt", "dot/",
                                        "dot/ted/", "dot/ted/name.txt", "win/", "win/style/",
                                        "win/style/name.txt"}));
    s.expectOutsideUntouched();
}

TEST(ExtractSafety, LinkEntriesAreMadeOnlyWhenTheyStayInside) {
    Sandbox s;
    const std::string entries = R"([
        {"name": "sub/target.txt", "data": "inside"},
        {"name": "good", "data": "sub/target.txt", "mode": )" +
                                std::to_string(kLink) + R"(},
        {"name": "sub/up", "data": "../sub/target.txt", "mode": )" +
                                std::to_string(kLink) + R"(},
        {"name": "escape", "data": "../outside", "mode": )" +
                                std::to_string(kLink) + R"(},
        {"name": "absolute", "data": "/etc", "mode": )" +
                                std::to_string(kLink) + R"(},
        {"name": "tricky", "data": "sub/../../outside", "mode": )" +
                                std::to_string(kLink) + R"(},
        {"name": "escape/pwn.txt", "data": "through the link"}])";
    const auto skipped = s.extract(entries);
    EXPECT_EQ(skipped,
              (std::vector<std::string>{
                  "Skipped \"escape\": its link target leads outside the target folder.",
                  "Skipped \"absolute\": its link target leads outside the target folder.",
                  "Skipped \"tricky\": its link target leads outside the target folder."}));
    EXPECT_EQ(fs::read_symlink(s.out() + "/good"), "sub/target.txt");
    EXPECT_EQ(readFile(s.out() + "/sub/up"), "inside");
    // The file meant to go through the refused link lands in a real folder inside.
    EXPECT_FALSE(fs::is_symlink(s.out() + "/escape"));
    EXPECT_EQ(readFile(s.out() + "/escape/pwn.txt"), "through the link");
    s.expectOutsideUntouched();
}

TEST(ExtractSafety, LinksAlreadyInTheTargetAreNeverFollowed) {
    Sandbox s;
    writeFile(s.t / "outside/victim.txt", "precious");
    ASSERT_EQ(symlink((s.t / "outside").c_str(), (s.out() + "/dirlink").c_str()), 0);
    ASSERT_EQ(symlink((s.t / "outside/victim.txt").c_str(), (s.out() + "/victim.txt").c_str()), 0);
    const auto skipped = s.extract(R"([
        {"name": "dirlink/pwn.txt", "data": "x"},
        {"name": "victim.txt", "data": "replaced"}])");
    EXPECT_EQ(skipped,
              (std::vector<std::string>{
                  "Skipped \"dirlink/pwn.txt\": \"dirlink\" is a link or a file, not a folder."}));
    EXPECT_EQ(readFile(s.t / "outside/victim.txt"), "precious");
    EXPECT_FALSE(fs::exists(s.t / "outside/pwn.txt"));
    EXPECT_FALSE(fs::is_symlink(s.out() + "/victim.txt"))
        << "the link at the file's place is replaced";
    EXPECT_EQ(readFile(s.out() + "/victim.txt"), "replaced");
}

// Extraction below a folder's descriptor never looks its path up again: the folder renamed after
// it was opened, and a link to "outside" put at its old name, as a race between the check and the
// writes would do, leads nothing there. Folder modes, set at Close, reach the folder the same way.
TEST(ExtractSafety, ATargetHeldOpenIsNotLeftForALinkSwappedInAtItsName) {
    Sandbox s;
    pythonZip(s.t / "x.zip", R"([
        {"name": "a.txt", "data": "alpha"},
        {"name": "deep/", "mode": 16832},
        {"name": "deep/b.txt", "data": "beta"}])");
    const int dir = ::open(s.out().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    fs::rename(s.out(), s.t / "moved");
    fs::create_directory_symlink(s.t / "outside", s.out());
    CZipArchive zip;
    zip.Open(s.t / "x.zip");
    for (int i = 0; i < zip.GetCount(); ++i) EXPECT_TRUE(zip.ExtractFile(i, dir, s.out()));
    zip.Close();
    ::close(dir);
    EXPECT_EQ(listTree(s.t / "outside"), std::vector<std::string>{});
    EXPECT_EQ(listTree(s.t / "moved"), (std::vector<std::string>{"a.txt", "deep/", "deep/b.txt"}));
    EXPECT_EQ(fs::status(s.t / "moved/deep").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(ExtractSafety, ZipMadeSymlinksRoundTrip) {
    TempDir t;
    writeFile(t / "src/real.txt", "real");
    ASSERT_EQ(symlink("real.txt", (t / "src/alias").c_str()), 0);
    ASSERT_TRUE(run("cd " + quote(t / "src") + " && zip -q -y ../x.zip real.txt alias"));
    fs::create_directories(t / "out");
    EXPECT_TRUE(extractAll(t / "x.zip", t / "out").empty());
    EXPECT_EQ(fs::read_symlink(t / "out/alias"), "real.txt");
}

}  // namespace
