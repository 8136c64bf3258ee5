#include "zipkit/tree_walk.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "zipkit/threads/work_pool.h"
#include "zipkit_fixtures.h"

using namespace zipkit_test;
using zipkit::WalkItem;
using zipkit::WalkKind;
using zipkit::WalkStep;

namespace {

const char* kindName(WalkKind k) {
    switch (k) {
        case WalkKind::folder:
            return "folder";
        case WalkKind::file:
            return "file";
        case WalkKind::link:
            return "link";
        case WalkKind::linkedFile:
            return "linkedFile";
        case WalkKind::other:
            return "other";
    }
    return "?";
}

std::vector<std::string> walkAll(const std::string& top) {
    std::vector<std::string> seen;
    zipkit::walkTree(top, false, [&](const WalkItem& item) {
        seen.push_back(item.relPath + " " + kindName(item.kind) + " " + std::to_string(item.depth));
        return WalkStep::next;
    });
    return seen;
}

// Every item a walk visits, with what its stat says (and the inode, where the stat must be the
// item's own and not merely alike).
std::vector<std::string> walkStats(const std::string& top, zipkit::WalkStat stat,
                                   const zipkit::WalkHelpers& helpers, bool inode) {
    std::vector<std::string> seen;
    zipkit::walkTree(
        top, false,
        [&](const WalkItem& item) {
            seen.push_back(item.relPath + " " + kindName(item.kind) + " " +
                           std::to_string(item.st.st_mode) + " " + std::to_string(item.st.st_size) +
                           " " + (inode ? std::to_string(item.st.st_ino) + " " : std::string()) +
                           item.linkTarget);
            return WalkStep::next;
        },
        stat, helpers);
    return seen;
}

TEST(TreeWalk, SaysWhatAnArchiveMakesOfEachItemFoldersFirst) {
    TempDir t;
    writeFile(t / "out/file.txt", "outside");
    fs::create_directories(t / "out/dir");
    writeFile(t / "T/a.txt", "a");
    writeFile(t / "T/sub/b.txt", "b");
    ASSERT_EQ(symlink("a.txt", (t / "T/in-file").c_str()), 0);
    ASSERT_EQ(symlink("sub", (t / "T/in-folder").c_str()), 0);
    ASSERT_EQ(symlink("../../out/file.txt", (t / "T/sub/out-rel").c_str()), 0);
    ASSERT_EQ(symlink((t / "out/file.txt").c_str(), (t / "T/out-abs").c_str()), 0);
    ASSERT_EQ(symlink("../out/dir", (t / "T/out-folder").c_str()), 0);
    ASSERT_EQ(symlink("../nothing", (t / "T/out-dangling").c_str()), 0);
    ASSERT_EQ(symlink("..", (t / "T/sub/top").c_str()), 0);
    ASSERT_EQ(symlink("sub/../a.txt", (t / "T/climbs").c_str()), 0);  // could climb through a link
    ASSERT_EQ(mkfifo((t / "T/fifo").c_str(), 0644), 0);

    EXPECT_EQ(
        walkAll(t / "T"),
        (std::vector<std::string>{
            "a.txt file 0", "climbs linkedFile 0", "fifo other 0", "in-file link 0",
            "in-folder link 0", "out-abs linkedFile 0", "out-dangling link 0", "out-folder link 0",
            "sub folder 0", "sub/b.txt file 1", "sub/out-rel linkedFile 1", "sub/top link 1"}));
}

// A walk that leaves the files' stat to its caller sees the same items; only a regular file's
// stat is left out, and a link's is still its own.
TEST(TreeWalk, LeavingFilesUnstatedChangesNothingElse) {
    TempDir t;
    writeFile(t / "out/file.txt", std::string(321, 'o'));
    writeFile(t / "T/a.txt", std::string(17, 'a'));
    writeFile(t / "T/sub/b.txt", "b");
    ASSERT_EQ(symlink("a.txt", (t / "T/in-file").c_str()), 0);
    ASSERT_EQ(symlink("../out/file.txt", (t / "T/out-file").c_str()), 0);
    ASSERT_EQ(mkfifo((t / "T/fifo").c_str(), 0644), 0);
    ASSERT_EQ(chmod((t / "T/sub").c_str(), 0701), 0);

    const auto walk = [&](zipkit::WalkStat stat) { return walkStats(t / "T", stat, {}, false); };
    const std::vector<std::string> all = walk(zipkit::WalkStat::all);
    const std::vector<std::string> notFiles = walk(zipkit::WalkStat::notFiles);
    ASSERT_EQ(all.size(), 6u);
    ASSERT_EQ(notFiles.size(), all.size());
    const std::string onlyType = std::to_string(S_IFREG) + " 0 ";
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].rfind("a.txt ", 0) == 0 || all[i].rfind("sub/b.txt ", 0) == 0)
            EXPECT_EQ(notFiles[i], all[i].substr(0, all[i].find(' ')) + " file " + onlyType);
        else
            EXPECT_EQ(notFiles[i], all[i]);
    }
    struct stat st {};
    ASSERT_EQ(stat((t / "T/a.txt").c_str(), &st), 0);
    EXPECT_EQ(all[0], "a.txt file " + std::to_string(st.st_mode) + " 17 ");
    ASSERT_EQ(stat((t / "out/file.txt").c_str(), &st), 0);
    EXPECT_EQ(notFiles[3],
              "out-file linkedFile " + std::to_string(st.st_mode) + " 321 ../out/file.txt");
    ASSERT_EQ(stat((t / "T/sub").c_str(), &st), 0);
    EXPECT_EQ(notFiles[4].substr(0, notFiles[4].rfind(' ', notFiles[4].size() - 2)),
              "sub folder " + std::to_string(S_IFDIR | 0701));
}

// Stating a large folder's items ahead, on helper threads, gives every visit the stat it would
// have had: folders of several windows, of one, and of a tail too short to share, and the items
// whose stat is more than an lstat (links followed, folders).
TEST(TreeWalk, StatingAheadOnHelpersChangesNothing) {
    TempDir t;
    for (int i = 0; i < 700; ++i)
        writeFile(t / ("T/f" + std::to_string(1000 + i)), std::string(i % 97, 'x'));
    for (int i = 0; i < 40; ++i)
        writeFile(t / ("T/sub/g" + std::to_string(100 + i)), std::string(i, 'y'));
    writeFile(t / "out/file.txt", std::string(321, 'o'));
    ASSERT_EQ(symlink("../out/file.txt", (t / "T/f1350-out").c_str()), 0);
    ASSERT_EQ(symlink("f1000", (t / "T/f1351-in").c_str()), 0);
    ASSERT_EQ(mkfifo((t / "T/f1352-fifo").c_str(), 0644), 0);
    ASSERT_EQ(chmod((t / "T/f1353").c_str(), 0600), 0);

    const auto walk = [&](const zipkit::WalkHelpers& helpers) {
        return walkStats(t / "T", zipkit::WalkStat::all, helpers, true);
    };
    zipkit::WorkPool pool(2);
    std::size_t calls = 0;
    const std::vector<std::string> ahead =
        walk([&](std::size_t count, const std::function<void(std::size_t)>& work) {
            ++calls;
            pool.runParts(count, work);
        });
    EXPECT_EQ(ahead, walk({}));
    EXPECT_EQ(ahead.size(), 700u + 3 + 1 + 40);
    // 704 items at the top: windows of 256, 256 and 192; the 40 below: one of 40.
    EXPECT_EQ(calls, 4u);
}

TEST(TreeWalk, AFollowedFileReportsTheTargetsStatAndASkippedFolderIsNotEntered) {
    TempDir t;
    writeFile(t / "target.bin", std::string(1234, 'x'));
    writeFile(t / "T/skip/inner.txt", "i");
    ASSERT_EQ(symlink((t / "target.bin").c_str(), (t / "T/link").c_str()), 0);
    std::vector<std::string> seen;
    zipkit::walkTree(t / "T", false, [&](const WalkItem& item) {
        seen.push_back(item.relPath);
        if (item.kind == WalkKind::linkedFile) {
            EXPECT_EQ(item.st.st_size, 1234);
            EXPECT_TRUE(S_ISREG(item.st.st_mode));
            EXPECT_EQ(item.linkTarget, t / "target.bin");
        }
        return item.kind == WalkKind::folder ? WalkStep::skipFolder : WalkStep::next;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"link", "skip"}));
}

TEST(TreeWalk, KeepsFewDescriptorsOpenHoweverDeepTheTreeIs) {
    TempDir t;
    std::string dir = t / "T";
    for (int i = 0; i < 200; ++i) dir += "/d";
    fs::create_directories(dir);
    writeFile(dir + "/leaf", "x");
    const int before = openDescriptors();
    int most = 0;
    int items = 0;
    zipkit::walkTree(t / "T", false, [&](const WalkItem&) {
        most = std::max(most, openDescriptors() - before);
        ++items;
        return WalkStep::next;
    });
    EXPECT_EQ(items, 201);
    EXPECT_LE(most, static_cast<int>(zipkit::kMaxOpenFolders) + 1);
    EXPECT_EQ(openDescriptors(), before) << "every descriptor is closed at the end";
}

TEST(TreeWalk, AFolderMovedAwayUnderTheWalkEndsItWithAnError) {
    TempDir t;
    std::string dir = t / "T";
    for (int i = 0; i < 60; ++i) dir += "/d";
    fs::create_directories(dir);
    const std::string level5 = t / "T/d/d/d/d/d";
    bool moved = false;
    auto walk = [&](bool tolerant) {
        moved = false;
        return zipkit::walkTree(t / "T", tolerant, [&](const WalkItem& item) {
            // Deep enough that the descriptors of the upper levels are closed by now.
            if (item.depth == 50 && !moved) {
                moved = true;
                EXPECT_EQ(rename((level5 + "/d").c_str(), (t / "moved").c_str()), 0);
            }
            return WalkStep::next;
        });
    };
    EXPECT_THROW(walk(false), CFileException);
    ASSERT_EQ(rename((t / "moved").c_str(), (level5 + "/d").c_str()), 0);
    EXPECT_TRUE(walk(true)) << "a tolerant walk ends quietly";
    EXPECT_TRUE(moved);
}

TEST(TreeWalk, ATopThatCannotBeOpenedThrowsUnlessTolerant) {
    TempDir t;
    try {
        walkAll(t / "missing");
        ADD_FAILURE();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_strFileName, t / "missing");
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
    int visits = 0;
    EXPECT_TRUE(zipkit::walkTree(t / "missing", true, [&](const WalkItem&) {
        ++visits;
        return WalkStep::next;
    }));
    EXPECT_EQ(visits, 0);
}

}  // namespace
