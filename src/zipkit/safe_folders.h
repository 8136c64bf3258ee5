// Folders below a target folder, reached one component at a time with openat(O_NOFOLLOW), never
// through a symlink. Extraction, the undo of a failed one and the folder attributes all walk this
// way, so no link, already on disk or made by an earlier entry, leads any of them outside.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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

// Opens the target folder itself: it is the user's choice, so a link there is followed. Not
// valid on failure, with errno set.
Fd openTargetFolder(const std::string& folder);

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

// The folder a walk last reached, kept open so that the next entry in the same folder needs no walk
// of its own: on an archive of many small files in few folders that walk (an open, a mkdir and a
// close per level) was most of the system calls per file. Folders are never removed or replaced
// while entries are extracted (an entry that finds a folder at its place fails), so the kept
// descriptor stays the folder it was. One per worker, used by one thread at a time.
class FolderCursor {
  public:
    // As walkFolders from the target folder opened with openTargetFolder, making what is missing;
    // when it ends at the folder of the previous call, that folder's descriptor is answered with
    // no system call. `dir` of the result is not owned: it stays valid until the next call. A
    // target folder that cannot be opened stops as `failed` with `at` equal to SIZE_MAX.
    struct Result {
        FolderWalk::Stop stop = FolderWalk::Stop::none;
        int dir = -1;
        std::size_t at = 0;
        int error = 0;
    };
    Result walk(const std::string& targetFolder, const std::vector<std::string>& parts,
                std::size_t count);

  private:
    std::string m_target;
    std::vector<std::string> m_parts;  // the folders below m_target that m_dir is
    Fd m_dir;
};

// The folder at the first `count` of `parts` below `targetFolder`, making nothing; not valid when
// it cannot be reached that way.
Fd openFolderBelow(const std::string& targetFolder, const std::vector<std::string>& parts,
                   std::size_t count);

}  // namespace zipkit
