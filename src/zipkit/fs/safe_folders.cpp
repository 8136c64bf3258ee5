#include "zipkit/fs/safe_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace zipkit {

void Fd::reset() noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

Fd openTargetFolder(const std::string& folder, int targetDir) {
    if (targetDir >= 0) return Fd(fcntl(targetDir, F_DUPFD_CLOEXEC, 0));
    return Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Fd openFileToRead(int dirFd, const char* name, bool follow, struct stat& st) {
    Fd fd(openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW)));
    if (!fd.valid()) return fd;
    if (fstat(fd.get(), &st) != 0) {
        const int error = errno;
        fd.reset();
        errno = error;
    } else if (!S_ISREG(st.st_mode)) {
        fd.reset();
        errno = EINVAL;
    }
    return fd;
}

namespace {

// Enters `part` below `dir` without following a link; when `create`, makes it first if missing,
// and sets `made` when this call made it. Folders usually exist already (every entry of a folder
// after its first finds it), so the open comes first and a make is tried only when the open finds
// nothing.
FolderWalk::Stop enter(int dir, const char* part, bool create, Fd& out, int& error,
                       bool* made = nullptr) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    out = Fd(openat(dir, part, flags));
    if (!out.valid() && errno == ENOENT && create) {
        // An existing name (made meanwhile, or a dangling link) is left to openat to judge.
        if (mkdirat(dir, part, 0755) == 0) {
            if (made) *made = true;
        } else if (errno != EEXIST) {
            error = errno;
            return FolderWalk::Stop::failed;
        }
        out = Fd(openat(dir, part, flags));
    }
    if (out.valid()) return FolderWalk::Stop::none;
    error = errno;
    // A link or a file where a folder belongs.
    return (errno == ELOOP || errno == ENOTDIR) ? FolderWalk::Stop::notAFolder
                                                : FolderWalk::Stop::failed;
}

}  // namespace

FolderWalk walkFolders(Fd top, const std::vector<std::string>& parts, std::size_t count,
                       bool create) {
    FolderWalk walk;
    walk.dir = std::move(top);
    for (; walk.at < count; ++walk.at) {
        Fd next;
        walk.stop = enter(walk.dir.get(), parts[walk.at].c_str(), create, next, walk.error);
        if (walk.stop != FolderWalk::Stop::none) return walk;
        walk.dir = std::move(next);
    }
    return walk;
}

FolderCursor::Result FolderCursor::walk(const std::string& targetFolder,
                                        const std::vector<std::string>& parts, std::size_t count,
                                        bool create, int targetDir) {
    Result result;
    if (!m_top.valid() || m_target != targetFolder || m_targetDir != targetDir) {
        m_levels.clear();
        m_names.clear();
        m_deep.reset();
        m_deepNames.clear();
        m_target.clear();
        m_targetDir = -1;
        m_top = openTargetFolder(targetFolder, targetDir);
        if (!m_top.valid()) {
            result.stop = FolderWalk::Stop::failed;
            result.at = SIZE_MAX;
            result.error = errno;
            return result;
        }
        m_target = targetFolder;
        m_targetDir = targetDir;
    }
    const auto sameStart = [&parts](const std::vector<std::string>& names, std::size_t n) {
        return std::equal(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(n),
                          parts.begin());
    };
    if (count > kKeptLevels && m_deep.valid() && m_deepNames.size() == count &&
        sameStart(m_deepNames, count)) {
        result.dir = m_deep.get();
        return result;
    }
    // A path that goes on below the deep folder last reached goes on from there: walking a deep
    // tree in order then costs one step per level, not the whole depth below the kept levels.
    if (count > kKeptLevels && m_deep.valid() && m_deepNames.size() < count &&
        sameStart(m_deepNames, m_deepNames.size())) {
        for (std::size_t i = m_deepNames.size(); i < count; ++i) {
            Fd next;
            bool made = false;
            result.stop = enter(m_deep.get(), parts[i].c_str(), create, next, result.error, &made);
            if (made) result.made.push_back(i);
            if (result.stop != FolderWalk::Stop::none) {
                result.at = i;
                m_deep.reset();
                m_deepNames.clear();
                return result;
            }
            m_deep = std::move(next);
            m_deepNames.push_back(parts[i]);
        }
        result.dir = m_deep.get();
        return result;
    }
    // The levels this path shares with the kept ones are not walked again.
    std::size_t shared = 0;
    const std::size_t keptOfThis = std::min(count, kKeptLevels);
    while (shared < keptOfThis && shared < m_names.size() && m_names[shared] == parts[shared])
        ++shared;
    if (shared == count) {
        result.dir = count == 0 ? m_top.get() : m_levels[count - 1].get();
        return result;
    }
    m_levels.resize(shared);
    m_names.resize(shared);
    m_deep.reset();
    m_deepNames.clear();
    Fd deeper;  // below the kept levels: only the last one reached is held
    int dir = shared == 0 ? m_top.get() : m_levels[shared - 1].get();
    for (std::size_t i = shared; i < count; ++i) {
        Fd next;
        bool made = false;
        result.stop = enter(dir, parts[i].c_str(), create, next, result.error, &made);
        if (made) result.made.push_back(i);
        if (result.stop != FolderWalk::Stop::none) {
            result.at = i;
            return result;
        }
        if (i < kKeptLevels) {
            m_levels.push_back(std::move(next));
            m_names.push_back(parts[i]);
            dir = m_levels.back().get();
        } else {
            deeper = std::move(next);
            dir = deeper.get();
        }
    }
    if (count > kKeptLevels) {
        m_deep = std::move(deeper);
        m_deepNames.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(count));
    }
    result.dir = dir;
    return result;
}

Fd openFolderBelow(const std::string& targetFolder, const std::vector<std::string>& parts,
                   std::size_t count, int targetDir) {
    Fd top = openTargetFolder(targetFolder, targetDir);
    if (!top.valid()) return top;
    FolderWalk walk = walkFolders(std::move(top), parts, count, false);
    if (walk.stop != FolderWalk::Stop::none) return Fd();
    return std::move(walk.dir);
}

int removeEmptyFolderBelow(const std::string& targetFolder, const std::vector<std::string>& parts,
                           std::size_t count, int targetDir) {
    if (count == 0 || count > parts.size()) return EINVAL;
    const Fd dir = openFolderBelow(targetFolder, parts, count - 1, targetDir);
    if (!dir.valid()) return errno;
    // AT_REMOVEDIR takes a folder only, and an empty one: a link at the name fails with ENOTDIR.
    return unlinkat(dir.get(), parts[count - 1].c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace zipkit
