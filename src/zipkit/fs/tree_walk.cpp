#include "zipkit/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "zipkit/exceptions.h"
#include "zipkit/fs/link_rules.h"

namespace zipkit {

namespace {

// One name in a folder, with the type its directory entry told (DT_UNKNOWN where the file system
// does not tell).
struct Name {
    std::string name;
    unsigned char type;
    bool operator<(const Name& o) const { return name < o.name; }
};

// The names in the folder open as `fd`, sorted so that an archive's order does not depend on
// the file system's. False, with errno set, when the folder cannot be read.
bool readNames(int fd, std::vector<Name>& names) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    DIR* dp = fdopendir(copy);
    if (!dp) {
        const int err = errno;
        ::close(copy);
        errno = err;
        return false;
    }
    rewinddir(dp);
    errno = 0;
    while (const dirent* de = readdir(dp)) {
        const char* n = de->d_name;
        if (std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0) names.push_back({n, de->d_type});
        errno = 0;
    }
    const int err = errno;
    closedir(dp);
    if (err != 0) {
        errno = err;
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

// The target of the link `name` in `dirFd`; false, with errno set, when it cannot be read.
bool readLink(int dirFd, const std::string& name, const struct stat& st, std::string& target) {
    std::size_t size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256;
    for (;;) {
        target.assign(size, '\0');
        const ssize_t n = readlinkat(dirFd, name.c_str(), target.data(), size);
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < size) {
            target.resize(static_cast<std::size_t>(n));
            return true;
        }
        size *= 2;  // the link was replaced by a longer one since lstat
    }
}

// The stat of one name, taken ahead of its visit: 0 or the errno of fstatat.
struct Stated {
    struct stat st;
    int error;
};

// Names stated ahead at a time, and in how many parts the helpers share them. A window holds
// about 40 KiB, and only folders above kAheadDepth keep one, so the walk's memory stays small
// however deep the tree is.
constexpr std::size_t kAheadWindow = 256;
constexpr std::size_t kAheadParts = 8;
constexpr std::size_t kAheadDepth = 64;

// One folder on the way down from the top.
struct Level {
    int fd = -1;  // -1 while closed to keep the number of open descriptors bounded
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<Name> names;
    std::size_t next = 0;
    std::size_t pathLen = 0;  // length of the walk's relative path of this folder, with its "/"
    // The stats of names[aheadFrom...], taken by the helpers.
    std::vector<Stated> ahead;
    std::size_t aheadFrom = 0;

    bool statedAhead(std::size_t index) const {
        return index >= aheadFrom && index - aheadFrom < ahead.size();
    }
};

class Walk {
  public:
    Walk(const std::string& top, bool tolerant, WalkStat stat, const WalkHelpers& helpers)
        : m_top(top), m_base(top), m_tolerant(tolerant), m_stat(stat), m_helpers(helpers) {
        if (m_base.empty() || m_base.back() != '/') m_base += '/';
    }
    ~Walk() {
        for (const Level& l : m_levels)
            if (l.fd >= 0) ::close(l.fd);
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    bool run(const std::function<WalkStep(const WalkItem&)>& visit);

  private:
    // Throws for the item at `rel` unless the walk is tolerant, which passes the item over.
    void fail(int err, const std::string& rel) const {
        if (!m_tolerant) CFileException::ThrowErrno(err, rel.empty() ? m_top : m_base + rel);
    }
    // Opens the folder `name` of `dirFd` (the top when `dirFd` is -1) as the new current
    // folder; false when it is passed over.
    bool enter(int dirFd, const std::string& name, const std::string& rel);
    // Goes back to the folder above; false when it cannot be found again as it was.
    bool leave();
    // Whether the walk states this name; with `type` from the folder's listing.
    bool needsStat(unsigned char type) const {
        return !(type == DT_REG && m_stat == WalkStat::notFiles);
    }
    // The lstat of the current folder's name at `index`: stated ahead when the helpers are
    // there, else now. 0 or an errno.
    int statOf(Level& level, std::size_t index, struct stat& st);

    std::string m_top;
    std::string m_base;
    bool m_tolerant;
    WalkStat m_stat;
    const WalkHelpers& m_helpers;
    std::vector<Level> m_levels;
    std::string m_rel;  // the current folder's path below the top, ending in "/" unless empty
};

bool Walk::enter(int dirFd, const std::string& name, const std::string& rel) {
    Level level;
    level.fd = dirFd < 0
                   ? ::open(m_base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                   : openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (level.fd < 0 || fstat(level.fd, &st) != 0 || !readNames(level.fd, level.names)) {
        const int err = errno;
        if (level.fd >= 0) ::close(level.fd);
        // A folder that vanished since it was seen is passed over like a vanished file.
        if (err != ENOENT || dirFd < 0) fail(err, rel);
        return false;
    }
    level.dev = st.st_dev;
    level.ino = st.st_ino;
    level.pathLen = rel.empty() ? 0 : rel.size() + 1;
    m_rel = rel.empty() ? rel : rel + "/";
    m_levels.push_back(std::move(level));
    if (m_levels.size() > kMaxOpenFolders) {
        Level& far = m_levels[m_levels.size() - 1 - kMaxOpenFolders];
        if (far.fd >= 0) ::close(far.fd);
        far.fd = -1;
    }
    return true;
}

bool Walk::leave() {
    const int child = m_levels.back().fd;
    m_levels.pop_back();
    if (!m_levels.empty() && m_levels.back().fd < 0) {
        Level& parent = m_levels.back();
        parent.fd = openat(child, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (parent.fd < 0 || fstat(parent.fd, &st) != 0 || st.st_dev != parent.dev ||
            st.st_ino != parent.ino) {
            // The folder was moved while the walk was below it.
            const int err = parent.fd < 0 ? errno : ENOENT;
            ::close(child);
            std::string rel = m_rel.substr(0, parent.pathLen);
            if (!rel.empty()) rel.pop_back();
            fail(err, rel);
            return false;
        }
    }
    ::close(child);
    m_rel.resize(m_levels.empty() ? 0 : m_levels.back().pathLen);
    return true;
}

int Walk::statOf(Level& level, std::size_t index, struct stat& st) {
    const Name& name = level.names[index];
    if (!level.statedAhead(index) && m_helpers && m_levels.size() <= kAheadDepth &&
        level.names.size() - index >= kAheadWindow / kAheadParts) {
        // The next window of names, stated by the helpers in parts; the folder stays open (and
        // current) until they are all done.
        const std::size_t count = std::min(kAheadWindow, level.names.size() - index);
        level.ahead.resize(count);
        level.aheadFrom = index;
        const std::size_t part = (count + kAheadParts - 1) / kAheadParts;
        const int dirFd = level.fd;
        m_helpers((count + part - 1) / part,
                  [&level, dirFd, index, count, part, this](std::size_t p) {
                      for (std::size_t i = p * part; i < std::min(count, (p + 1) * part); ++i) {
                          Stated& s = level.ahead[i];
                          s.error = 0;
                          if (!needsStat(level.names[index + i].type)) continue;
                          if (fstatat(dirFd, level.names[index + i].name.c_str(), &s.st,
                                      AT_SYMLINK_NOFOLLOW) != 0)
                              s.error = errno;
                      }
                  });
    }
    if (level.statedAhead(index)) {
        const Stated& s = level.ahead[index - level.aheadFrom];
        if (s.error == 0) st = s.st;
        return s.error;
    }
    return fstatat(level.fd, name.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

bool Walk::run(const std::function<WalkStep(const WalkItem&)>& visit) {
    if (!enter(-1, {}, {})) return true;
    while (!m_levels.empty()) {
        Level& current = m_levels.back();
        if (current.next == current.names.size()) {
            if (!leave()) return true;
            continue;
        }
        const std::size_t index = current.next++;
        const unsigned char type = current.names[index].type;
        const int dirFd = current.fd;
        const std::size_t depth = m_levels.size() - 1;

        struct stat st {};
        int statError = 0;
        if (!needsStat(type)) {
            // The caller stats what it opens; a second stat here would be one system call more
            // per file for nothing.
            st.st_mode = S_IFREG;
        } else {
            statError = statOf(current, index, st);
        }
        const std::string name = std::move(current.names[index].name);
        const std::string rel = m_rel + name;
        if (statError != 0) {
            if (statError != ENOENT) fail(statError, rel);  // else it vanished while we looked
            continue;
        }
        WalkKind kind = WalkKind::other;
        std::string target;
        if (S_ISDIR(st.st_mode)) {
            kind = WalkKind::folder;
        } else if (S_ISREG(st.st_mode)) {
            kind = WalkKind::file;
        } else if (S_ISLNK(st.st_mode)) {
            if (!readLink(dirFd, name, st, target)) {
                // ENOENT and EINVAL: it vanished, or was replaced by something else, since lstat.
                if (errno != ENOENT && errno != EINVAL) fail(errno, rel);
                continue;
            }
            kind = WalkKind::link;
            struct stat pointed;
            if (!linkTargetStaysInside(target, depth) &&
                fstatat(dirFd, name.c_str(), &pointed, 0) == 0 && S_ISREG(pointed.st_mode)) {
                kind = WalkKind::linkedFile;
                st = pointed;
            }
        }
        const WalkStep step = visit(WalkItem{kind, dirFd, name, rel, st, target, depth});
        if (step == WalkStep::stop) return false;
        if (kind == WalkKind::folder && step == WalkStep::next) enter(dirFd, name, rel);
    }
    return true;
}

}  // namespace

bool walkTree(const std::string& top, bool tolerant,
              const std::function<WalkStep(const WalkItem&)>& visit, WalkStat stat,
              const WalkHelpers& helpers) {
    Walk walk(top, tolerant, stat, helpers);
    return walk.run(visit);
}

}  // namespace zipkit
