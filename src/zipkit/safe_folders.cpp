#include "safe_folders.h"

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

Fd openTargetFolder(const std::string& folder) {
    return Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FolderWalk walkFolders(Fd top, const std::vector<std::string>& parts, std::size_t count,
                       bool create) {
    FolderWalk walk;
    walk.dir = std::move(top);
    for (; walk.at < count; ++walk.at) {
        const char* part = parts[walk.at].c_str();
        // An existing name is left to openat to judge: a folder is entered, anything else stops.
        if (create && mkdirat(walk.dir.get(), part, 0755) != 0 && errno != EEXIST) {
            walk.error = errno;
            walk.stop = FolderWalk::Stop::failed;
            return walk;
        }
        Fd next(openat(walk.dir.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            walk.error = errno;
            walk.stop = (errno == ELOOP || errno == ENOTDIR) ? FolderWalk::Stop::notAFolder
                                                             : FolderWalk::Stop::failed;
            return walk;
        }
        walk.dir = std::move(next);
    }
    return walk;
}

FolderCursor::Result FolderCursor::walk(const std::string& targetFolder,
                                        const std::vector<std::string>& parts, std::size_t count) {
    Result result;
    if (m_dir.valid() && m_target == targetFolder && m_parts.size() == count &&
        std::equal(m_parts.begin(), m_parts.end(), parts.begin())) {
        result.dir = m_dir.get();
        return result;
    }
    m_dir.reset();
    Fd top = openTargetFolder(targetFolder);
    if (!top.valid()) {
        result.stop = FolderWalk::Stop::failed;
        result.at = SIZE_MAX;
        result.error = errno;
        return result;
    }
    FolderWalk walk = walkFolders(std::move(top), parts, count, true);
    result.stop = walk.stop;
    result.at = walk.at;
    result.error = walk.error;
    if (walk.stop != FolderWalk::Stop::none) return result;
    m_dir = std::move(walk.dir);
    m_target = targetFolder;
    m_parts.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(count));
    result.dir = m_dir.get();
    return result;
}

Fd openFolderBelow(const std::string& targetFolder, const std::vector<std::string>& parts,
                   std::size_t count) {
    Fd top = openTargetFolder(targetFolder);
    if (!top.valid()) return top;
    FolderWalk walk = walkFolders(std::move(top), parts, count, false);
    if (walk.stop != FolderWalk::Stop::none) return Fd();
    return std::move(walk.dir);
}

}  // namespace zipkit
