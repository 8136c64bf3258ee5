// Writing. Each source is read once, while it is added: the pack pipeline compresses it on the
// work pool (libdeflate for files read whole, zlib pieces joined into one stream for larger
// ones) into an anonymous spool file, and the results are handed to libzip in the order of the
// items as already-compressed sources whose size and CRC are known, so libzip only copies them
// into place at Close. Memory stays bounded by the pipeline's limits, progress and failures come
// while the files are added, and libzip's own temporary file and rename give the atomic replace
// of the archive.
#include "archive_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "crc32.h"
#include "entry_names.h"
#include "entry_times.h"
#include "name_flag_fixup.h"
#include "spool_source.h"
#include "zipkit/exceptions.h"
#include "zipkit/tree_walk.h"

namespace zipkit {

namespace {

constexpr std::uint64_t kStoreBelow = 5;

// A descriptor closed when it goes out of scope unless released.
struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string trimTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Writes an archive without entries (only its end record) over `path`, atomically.
void writeEmptyArchive(const std::string& path) {
    static const unsigned char kEnd[22] = {'P', 'K', 5, 6};
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) CFileException::ThrowErrno(errno, path);
    const mode_t mask = umask(0);
    umask(mask);
    const bool ok = ::write(fd, kEnd, sizeof kEnd) == static_cast<ssize_t>(sizeof kEnd) &&
                    fchmod(fd, 0666 & ~mask) == 0 && ::close(fd) == 0;
    const int err = errno;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        const int renameErr = ok ? errno : err;
        unlink(temp.c_str());
        CFileException::ThrowErrno(renameErr, path);
    }
}

}  // namespace

ArchiveWriter::ArchiveWriter(const std::string& path, const ActionNotifier& notifier)
    : m_path(path), m_notifier(notifier) {
    const std::string folder = parentOf(path);
    // Nothing already on disk is left out of the archive: the archive itself only comes into
    // being at Close, after every item has been read.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        CFileException::ThrowErrno(EISDIR, path);
    // The spool doubles as the proof that the folder lets files be created there.
    int spool = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (spool < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        std::string name = path + ".spool.XXXXXX";
        spool = mkostemp(name.data(), O_CLOEXEC);
        if (spool >= 0) unlink(name.c_str());
    }
    if (spool < 0) CFileException::ThrowErrno(errno == ENOENT ? ENOENT : errno, path);

    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) {
        ::close(spool);
        throwZipError(error, errno, path);
    }
    m_za = za;
    m_spool = std::make_unique<Spool>(spool, path);
}

ArchiveWriter::~ArchiveWriter() { discard(); }

void ArchiveWriter::requireOpen() const {
    if (!m_za) throw CZipException(CZipException::internalError, m_path, 0);
}

WorkPool& ArchiveWriter::workers() {
    if (!m_pool) m_pool = std::make_unique<WorkPool>();
    return *m_pool;
}

int ArchiveWriter::count() const {
    if (!m_za) return 0;
    return static_cast<int>(zip_get_num_entries(m_za, 0));
}

void ArchiveWriter::setRoot(const std::string& root) {
    std::string r = root;
    while (!r.empty() && (r.back() == '/' || r.back() == '\\')) r.pop_back();
    m_root = r;
}

void ArchiveWriter::discard() noexcept {
    if (m_za) zip_discard(m_za);
    m_za = nullptr;
    m_spool.reset();
    m_pool.reset();
}

namespace {

struct CancelState {
    unsigned& ticks;
    const ActionNotifier& notifier;
    std::exception_ptr failure;
};

int cancelSave(zip_t*, void* userdata) {
    auto* state = static_cast<CancelState*>(userdata);
    // libzip asks for every buffer it copies; the callback hears of it now and then.
    if (state->ticks++ % 16 != 0) return 0;
    try {
        return state->notifier.notify(CZipActionCallback::cbSave, 0) ? 0 : 1;
    } catch (...) {
        state->failure = std::current_exception();
        return 1;
    }
}

}  // namespace

void ArchiveWriter::finish() {
    if (!m_za) return;
    if (zip_get_num_entries(m_za, 0) == 0) {
        // libzip would delete the file rather than write an archive without entries.
        discard();
        writeEmptyArchive(m_path);
        return;
    }
    CancelState state{m_saveTicks, m_notifier, nullptr};
    zip_register_cancel_callback_with_state(m_za, cancelSave, nullptr, &state);
    if (zip_close(m_za) == 0) {
        m_za = nullptr;
        discard();
        try {
            clearUtf8Flags(m_path, m_unflagged);
        } catch (...) {
            // A failed job leaves no archive behind.
            unlink(m_path.c_str());
            throw;
        }
        return;
    }
    zip_error_t* err = zip_get_error(m_za);
    const int code = zip_error_code_zip(err);
    const int system = zip_error_system_type(err) == ZIP_ET_NONE ? 0 : zip_error_code_system(err);
    discard();
    if (state.failure) std::rethrow_exception(state.failure);
    throwZipError(code, system, m_path);
}

bool ArchiveWriter::addItem(const WalkItem& item, const std::string& path, const std::string& name,
                            int level, int smartLevel) {
    PackPipeline pipeline(workers(), *m_spool, [this](std::uint64_t n) {
        return m_notifier.notify(CZipActionCallback::cbAdd, n);
    });
    const bool added = queueItem(pipeline, item, true, path, name, level, smartLevel, false);
    pipeline.finish();
    return added;
}

bool ArchiveWriter::queueItem(PackPipeline& pipeline, const WalkItem& item, bool follow,
                              const std::string& path, const std::string& name, int level,
                              int smartLevel, bool zeroAfterFile) {
    if (item.kind == WalkKind::other) return false;
    struct stat st = item.st;
    const bool isDir = item.kind == WalkKind::folder;
    const bool isLink = item.kind == WalkKind::link;

    std::string entryName = name;
    if (isDir && (entryName.empty() || entryName.back() != '/')) entryName += '/';
    if (entryName.empty() || entryName == "/") return false;
    if (entryName.size() > 0xFFFF) throw CZipException(CZipException::tooLongData, entryName, 0);
    m_notifier.init(CZipActionCallback::cbAdd, entryName, path);

    // Opened relative to its folder, so the depth of the tree does not matter, and without
    // blocking, so a file replaced by a FIFO since the walk saw it cannot stall the job.
    OwnedFd fd;
    int openError = 0;
    if (!isDir && !isLink) {
        fd.fd = openat(item.dirFd, item.name.c_str(),
                       O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
        if (fd.fd < 0) {
            openError = errno;
        } else if (fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            openError = S_ISREG(st.st_mode) ? errno : EINVAL;
            ::close(fd.release());
        }
    }

    // Runs on this thread, in the order items were queued, once the data is in the spool.
    auto commit = [this, st, entryName, isDir, zeroAfterFile](PackedEntry&& packed) {
        const zip_uint16_t method = packed.method;
        zip_source_t* src =
            makeSpoolSource(m_za, m_spool->fd(), std::move(packed), clampToDosRange(st.st_mtime));
        if (!src) throw CMemoryException();
        const zip_int64_t idx = zip_file_add(m_za, entryName.c_str(), src,
                                             nameEncodingFlag(entryName) | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(src);
            throwZipError(zip_get_error(m_za), m_path, entryName);
        }
        if (libzipMayFlag(entryName)) m_unflagged.insert(entryName);
        const auto i = static_cast<zip_uint64_t>(idx);
        const zip_uint32_t dos = (isDir ? 0x10u : 0u) | ((st.st_mode & 0222) == 0 ? 0x01u : 0u);
        if ((method == ZIP_CM_STORE && zip_set_file_compression(m_za, i, ZIP_CM_STORE, 0) != 0) ||
            !setEntryTime(m_za, i, st.st_mtime) ||
            zip_file_set_external_attributes(m_za, i, 0, ZIP_OPSYS_UNIX,
                                             (static_cast<zip_uint32_t>(st.st_mode) << 16) | dos) !=
                0)
            throwZipError(zip_get_error(m_za), m_path, entryName);
        if (zeroAfterFile && !isDir && !m_notifier.notify(CZipActionCallback::cbAdd, 0))
            throw CZipException(CZipException::abortedSafely, entryName, 0);
    };

    if (isLink) {
        const std::string& target = item.linkTarget;
        const auto* bytes = reinterpret_cast<const unsigned char*>(target.data());
        PackedEntry packed;
        packed.size = packed.compSize = target.size();
        packed.crc = crc32Of(0, bytes, target.size());
        if (!target.empty())
            packed.pieces.push_back({m_spool->append(bytes, target.size()), target.size()});
        pipeline.addReady(std::move(packed), commit);
    } else if (isDir) {
        pipeline.addReady(PackedEntry{}, commit);
    } else {
        const int effective = level < 0 ? 6 : std::min(level, 9);
        const bool compress =
            effective > 0 &&
            !(smartLevel != 0 && static_cast<std::uint64_t>(st.st_size) < kStoreBelow);
        pipeline.addFile(fd.release(), openError, path, st, effective, compress, commit);
    }
    return true;
}

namespace {

// The entry name of `path`: relative to `root` when below it; with no root, the path without its
// leading "/"; otherwise the item's own name.
std::string entryNameFor(const std::string& root, const std::string& rawPath, bool fullPath) {
    const std::string path = trimTrailingSlashes(rawPath);
    auto stripLeading = [](std::string p) {
        p.erase(
            0, p.find_first_not_of('/') == std::string::npos ? p.size() : p.find_first_not_of('/'));
        return p;
    };
    if (fullPath) return stripLeading(path);
    if (!root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/')
        return stripLeading(path.substr(root.size()));
    if (root.empty()) return stripLeading(path);
    return lastComponent(path);
}

}  // namespace

bool ArchiveWriter::addFile(const std::string& path, int level, bool fullPath, int smartLevel) {
    requireOpen();
    // The item chosen is what a link to it points to.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) CFileException::ThrowErrno(errno, path);
    const WalkKind kind = S_ISDIR(st.st_mode)   ? WalkKind::folder
                          : S_ISREG(st.st_mode) ? WalkKind::file
                                                : WalkKind::other;
    // A FIFO, socket or device holds nothing an archive can keep; refusing it keeps an empty
    // archive from replacing an older one.
    if (kind == WalkKind::other) CFileException::ThrowErrno(EINVAL, path);
    const std::string noTarget;
    const WalkItem item{kind, AT_FDCWD, path, path, st, noTarget, 0};
    return addItem(item, path, entryNameFor(m_root, path, fullPath), level, smartLevel);
}

bool ArchiveWriter::addFiles(const std::string& dir, ZipArchiveLib::CFileFilter& filter,
                             bool bRecursive, int level, bool bSkipInitialPath, int smartLevel) {
    requireOpen();
    const std::string top = trimTrailingSlashes(dir);
    const std::string base = top == "/" ? top : top + "/";
    // Names are the walk's relative paths behind the top's own name relative to the root (or,
    // outside the root, behind the top's last component).
    std::string prefix;
    if (!bSkipInitialPath && top != m_root) prefix = entryNameFor(m_root, top, false);
    if (!prefix.empty()) prefix += '/';

    const auto taken = [&](const WalkItem& item) {
        if (item.kind == WalkKind::folder)
            return bRecursive && filter.Evaluate(base + item.relPath, true);
        return item.kind != WalkKind::other && filter.Evaluate(base + item.relPath, false);
    };

    // The counting walk is a whole walk of the tree more; it is only for a callback that asked
    // for the count.
    if (m_notifier.wants(CZipActionCallback::cbCount)) {
        std::uint64_t files = 0;
        walkTree(
            top, false,
            [&](const WalkItem& item) {
                if (!taken(item))
                    return item.kind == WalkKind::folder ? WalkStep::skipFolder : WalkStep::next;
                if (item.kind != WalkKind::folder && ++files % 256 == 0 &&
                    !m_notifier.notify(CZipActionCallback::cbCount, 256))
                    throw CZipException(CZipException::abortedAction, top, 0);
                return WalkStep::next;
            },
            WalkStat::notFiles);
        if (files % 256 != 0 && !m_notifier.notify(CZipActionCallback::cbCount, files % 256))
            throw CZipException(CZipException::abortedAction, top, 0);
    }

    // Every folder gets an entry of its own, before its contents, so its mode and time travel
    // with it and an extractor has made it before anything goes in.
    PackPipeline pipeline(workers(), *m_spool, [this](std::uint64_t n) {
        return m_notifier.notify(CZipActionCallback::cbAdd, n);
    });
    bool all = true;
    try {
        // Files are not stated by the walk: queueItem opens each one and stats the descriptor,
        // which also sees a file replaced since its folder was listed.
        walkTree(
            top, false,
            [&](const WalkItem& item) {
                if (!taken(item))
                    return item.kind == WalkKind::folder ? WalkStep::skipFolder : WalkStep::next;
                all = queueItem(pipeline, item, item.kind == WalkKind::linkedFile,
                                base + item.relPath, prefix + item.relPath, level, smartLevel,
                                true) &&
                      all;
                return WalkStep::next;
            },
            WalkStat::notFiles);
    } catch (...) {
        // A failure of an earlier item, still in the works, comes first.
        pipeline.finish();
        throw;
    }
    pipeline.finish();
    return all;
}

}  // namespace zipkit
