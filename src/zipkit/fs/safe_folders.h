// Folders below a target folder, reached one component at a time with openat(O_NOFOLLOW), never
// through a symlink. Extraction, the undo of a failed one and the folder attributes all walk this
// way, so no link, already on disk or made by an earlier entry, leads any of them outside.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct stat;

namespace zipkit {

// A descriptor closed when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset() noexcept;

  private:
    int m_fd;
};

// Opens the target folder itself. With `targetDir` (a descriptor of that folder, opened by the
// caller), a duplicate of it: nothing is resolved by path, so a link or another folder put at the
// folder's name since cannot lead anywhere else. Without (-1), by its path: then it is the user's
// choice, and a link there is followed. Not valid on failure, with errno set.
Fd openTargetFolder(const std::string& folder, int targetDir = -1);

// Opens `name` in the folder `dirFd` to be read, following a link there only when `follow`. It
// does not block, so a FIFO put in a listed file's place cannot stall the thread; anything but a
// regular file is refused with EINVAL. `st` gets what the opened file itself says, so a file
// replaced since it was listed is described as it is now. Not valid on failure, with errno set.
Fd openFileToRead(int dirFd, const char* name, bool follow, struct stat& st);

struct FolderWalk {
    enum class Stop {
        none,        // every folder asked for was reached: `dir` is the last
        notAFolder,  // the component at `at` is a link or a file
        failed,      // making or opening the component at `at` failed with `error`
    };
    Stop stop = Stop::none;
    Fd dir;
    std::size_t at = 0;
    int error = 0;
};

// Walks down from `top` through the first `count` of `parts`, making each folder that is missing
// (mode 0755) when `create`. `top` itself is the result when `count` is 0.
FolderWalk walkFolders(Fd top, const std::vector<std::string>& parts, std::size_t count,
                       bool create);

// The folders a walk last went through, kept open so that the next entry needs a walk only below
// the folders its path shares with the last one: on an archive of many small files that walk (an
// open and a close per level, from the target folder down) was most of the system calls per
// file. Folders are never removed or replaced while entries are extracted (an entry that finds a
// folder at its place fails), so a kept descriptor stays the folder it was. One per worker, used
// by one thread at a time; it holds at most kKeptLevels + 2 descriptors.
class FolderCursor {
  public:
    // As walkFolders from the target folder opened with openTargetFolder, making what is missing
    // when `create`; the folders it shares with the previous call's path are not walked again.
    // `dir` of the result is not owned: it stays valid until the next call. A target folder that
    // cannot be opened stops as `failed` with `at` equal to SIZE_MAX.
    struct Result {
        FolderWalk::Stop stop = FolderWalk::Stop::none;
        int dir = -1;
        std::size_t at = 0;
        int error = 0;
        // The levels this call made, shallowest first: `made[k]` is the folder at the first
        // made[k] + 1 of `parts`. Set whether or not the walk went through.
        std::vector<std::size_t> made = {};
    };
    // `targetDir` as openTargetFolder takes it; the call's target is that pair.
    Result walk(const std::string& targetFolder, const std::vector<std::string>& parts,
                std::size_t count, bool create = true, int targetDir = -1);

    // Levels below this are walked each time, only the last folder of the walk kept: a path of
    // thousands of levels must not hold thousands of descriptors.
    static constexpr std::size_t kKeptLevels = 32;

  private:
    std::string m_target;
    int m_targetDir = -1;              // the caller's descriptor m_top duplicates, or -1
    Fd m_top;                          // the target folder
    std::vector<std::string> m_names;  // m_levels[i] is the folder m_names[0..i] below it
    std::vector<Fd> m_levels;
    std::vector<std::string> m_deepNames;  // the folder m_deep is, when deeper than kKeptLevels
    Fd m_deep;
};

// The folder at the first `count` of `parts` below `targetFolder` (reached as openTargetFolder
// reaches it with `targetDir`), making nothing; not valid when it cannot be reached that way.
Fd openFolderBelow(const std::string& targetFolder, const std::vector<std::string>& parts,
                   std::size_t count, int targetDir = -1);

// Removes the folder at the first `count` (at least 1) of `parts` below `targetFolder`, reached as
// openFolderBelow reaches it, when it is empty; a link or a file at its name stays. 0 when it was
// removed, else the errno value that kept it (ENOTEMPTY for a folder that holds anything).
int removeEmptyFolderBelow(const std::string& targetFolder, const std::vector<std::string>& parts,
                           std::size_t count, int targetDir = -1);

}  // namespace zipkit
