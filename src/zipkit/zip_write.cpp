// Writing. Each source is read once, while it is added: the pack pipeline compresses it on the
// work pool (libdeflate for files read whole, zlib pieces joined into one stream for larger
// ones) into an anonymous spool file, and the results are handed to libzip in the order of the
// items as already-compressed sources whose size and CRC are known, so libzip only copies them
// into place at Close. Memory stays bounded by the pipeline's limits, progress and failures come
// while the files are added, and libzip's own temporary file and rename give the atomic replace
// of the archive.
#include "zipkit/zip_archive.h"

#include "deflate_codec.h"
#include "entry_names.h"
#include "entry_times.h"
#include "name_flag_fixup.h"
#include "zip_archive_impl.h"
#include "zipkit/tree_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

namespace {

constexpr std::uint64_t kStoreBelow = 5;

// An entry's compressed data as libzip reads it at Close: the pieces in the spool, in order.
struct SpoolEntry
{
    int fd;
    std::vector<zipkit::SpoolPiece> pieces;
    std::uint64_t compSize;
    std::uint64_t size;
    std::uint32_t crc;
    zip_uint16_t method;
    std::time_t mtime;
    std::uint64_t pos = 0;
    std::size_t piece = 0;
    std::uint64_t inPiece = 0;
    zip_error_t error{};
};

zip_int64_t spoolSource(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* e = static_cast<SpoolEntry*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        e->pos = 0;
        e->piece = 0;
        e->inPiece = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const std::uint64_t n = std::min<std::uint64_t>(len, e->compSize - e->pos);
        std::uint64_t done = 0;
        while (done < n) {
            const zipkit::SpoolPiece& p = e->pieces[e->piece];
            if (e->inPiece == p.size) {
                ++e->piece;
                e->inPiece = 0;
                continue;
            }
            const std::uint64_t want = std::min(n - done, p.size - e->inPiece);
            const ssize_t r = pread(e->fd, static_cast<char*>(data) + done, want,
                                    static_cast<off_t>(p.offset + e->inPiece));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                zip_error_set(&e->error, ZIP_ER_READ, r < 0 ? errno : EIO);
                return -1;
            }
            done += static_cast<std::uint64_t>(r);
            e->inPiece += static_cast<std::uint64_t>(r);
        }
        e->pos += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &e->error);
        if (!st) return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME |
                    ZIP_STAT_ENCRYPTION_METHOD;
        st->size = e->size;
        st->comp_size = e->compSize;
        st->comp_method = e->method;
        st->crc = e->crc;
        st->mtime = e->mtime;
        st->encryption_method = ZIP_EM_NONE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&e->error, data, len);
    case ZIP_SOURCE_FREE: delete e; return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&e->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// A descriptor closed when it goes out of scope unless released.
struct OwnedFd
{
    int fd = -1;
    OwnedFd() = default;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd()
    {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string lastComponent(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string trimTrailingSlashes(std::string p)
{
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Writes an archive without entries (only its end record) over `path`, atomically.
void writeEmptyArchive(const std::string& path)
{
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

} // namespace

void CZipArchive::openForWriting(const std::string& path)
{
    Impl& d = *m_pImpl;
    const std::string folder = parentOf(path);
    // Nothing already on disk is left out of the archive: the archive itself only comes into
    // being at Close, after every item has been read.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) CFileException::ThrowErrno(EISDIR, path);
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
        zipkit::throwZipError(error, errno, path);
    }
    d.za = za;
    d.writing = true;
    d.spool = std::make_unique<zipkit::Spool>(spool, path);
}

void CZipArchive::Impl::discardWriting() noexcept
{
    if (za) zip_discard(za);
    za = nullptr;
    spool.reset();
    pool.reset();
}

namespace {

struct CancelState
{
    CZipArchive::Impl* impl;
    std::exception_ptr failure;
};

int cancelSave(zip_t*, void* userdata)
{
    auto* state = static_cast<CancelState*>(userdata);
    // libzip asks for every buffer it copies; the callback hears of it now and then.
    if (state->impl->saveTicks++ % 16 != 0) return 0;
    try {
        return state->impl->notify(CZipActionCallback::cbSave, 0) ? 0 : 1;
    } catch (...) {
        state->failure = std::current_exception();
        return 1;
    }
}

} // namespace

void CZipArchive::Impl::finishWriting()
{
    if (zip_get_num_entries(za, 0) == 0) {
        // libzip would delete the file rather than write an archive without entries.
        discardWriting();
        writeEmptyArchive(path);
        return;
    }
    CancelState state{this, nullptr};
    zip_register_cancel_callback_with_state(za, cancelSave, nullptr, &state);
    if (zip_close(za) == 0) {
        za = nullptr;
        discardWriting();
        try {
            zipkit::clearUtf8Flags(path, unflagged);
        } catch (...) {
            // A failed job leaves no archive behind.
            unlink(path.c_str());
            throw;
        }
        return;
    }
    zip_error_t* err = zip_get_error(za);
    const int code = zip_error_code_zip(err);
    const int system = zip_error_system_type(err) == ZIP_ET_NONE ? 0 : zip_error_code_system(err);
    discardWriting();
    if (state.failure) std::rethrow_exception(state.failure);
    zipkit::throwZipError(code, system, path);
}

bool CZipArchive::addItem(const zipkit::WalkItem& item, const std::string& path, const std::string& name,
                          int iComprLevel, int iSmartLevel)
{
    Impl& d = *m_pImpl;
    zipkit::PackPipeline pipeline(d.workers(), *d.spool, [&d](std::uint64_t n) { return d.notify(CZipActionCallback::cbAdd, n); });
    const bool added = queueItem(pipeline, item, true, path, name, iComprLevel, iSmartLevel, false);
    pipeline.finish();
    return added;
}

bool CZipArchive::queueItem(zipkit::PackPipeline& pipeline, const zipkit::WalkItem& item, bool follow,
                            const std::string& path, const std::string& name, int iComprLevel, int iSmartLevel,
                            bool zeroAfterFile)
{
    using zipkit::WalkKind;
    Impl& d = *m_pImpl;
    if (item.kind == WalkKind::other) return false;
    struct stat st = item.st;
    const bool isDir = item.kind == WalkKind::folder;
    const bool isLink = item.kind == WalkKind::link;

    std::string entryName = name;
    if (isDir && (entryName.empty() || entryName.back() != '/')) entryName += '/';
    if (entryName.empty() || entryName == "/") return false;
    if (entryName.size() > 0xFFFF) throw CZipException(CZipException::tooLongData, entryName, 0);
    d.initCallback(CZipActionCallback::cbAdd, entryName, path);

    // Opened relative to its folder, so the depth of the tree does not matter, and without
    // blocking, so a file replaced by a FIFO since the walk saw it cannot stall the job.
    OwnedFd fd;
    int openError = 0;
    if (!isDir && !isLink) {
        fd.fd = openat(item.dirFd, item.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
        if (fd.fd < 0) {
            openError = errno;
        } else if (fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            openError = S_ISREG(st.st_mode) ? errno : EINVAL;
            ::close(fd.release());
        }
    }

    // Runs on this thread, in the order items were queued, once the data is in the spool.
    auto commit = [&d, st, entryName, isDir, zeroAfterFile](zipkit::PackedEntry&& packed) {
        auto* entry = new SpoolEntry{d.spool->fd(), std::move(packed.pieces), packed.compSize, packed.size,
                                     packed.crc, packed.method, zipkit::clampToDosRange(st.st_mtime)};
        zip_source_t* src = zip_source_function(d.za, spoolSource, entry);
        if (!src) {
            delete entry;
            throw CMemoryException();
        }
        const zip_int64_t idx =
            zip_file_add(d.za, entryName.c_str(), src, zipkit::nameEncodingFlag(entryName) | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(src);
            zipkit::throwZipError(zip_get_error(d.za), d.path, entryName);
        }
        if (zipkit::libzipMayFlag(entryName)) d.unflagged.insert(entryName);
        const auto i = static_cast<zip_uint64_t>(idx);
        const zip_uint32_t dos = (isDir ? 0x10u : 0u) | ((st.st_mode & 0222) == 0 ? 0x01u : 0u);
        if ((packed.method == ZIP_CM_STORE && zip_set_file_compression(d.za, i, ZIP_CM_STORE, 0) != 0) ||
            !zipkit::setEntryTime(d.za, i, st.st_mtime) ||
            zip_file_set_external_attributes(d.za, i, 0, ZIP_OPSYS_UNIX,
                                             (static_cast<zip_uint32_t>(st.st_mode) << 16) | dos) != 0)
            zipkit::throwZipError(zip_get_error(d.za), d.path, entryName);
        if (zeroAfterFile && !isDir && !d.notify(CZipActionCallback::cbAdd, 0))
            throw CZipException(CZipException::abortedSafely, entryName, 0);
    };

    if (isLink) {
        const std::string& target = item.linkTarget;
        const auto* bytes = reinterpret_cast<const unsigned char*>(target.data());
        zipkit::PackedEntry packed;
        packed.size = packed.compSize = target.size();
        packed.crc = zipkit::crc32Of(0, bytes, target.size());
        if (!target.empty()) packed.pieces.push_back({d.spool->append(bytes, target.size()), target.size()});
        pipeline.addReady(std::move(packed), commit);
    } else if (isDir) {
        pipeline.addReady(zipkit::PackedEntry{}, commit);
    } else {
        const int level = iComprLevel < 0 ? 6 : std::min(iComprLevel, 9);
        const bool compress = level > 0 && !(iSmartLevel != 0 && static_cast<std::uint64_t>(st.st_size) < kStoreBelow);
        pipeline.addFile(fd.release(), openError, path, st, level, compress, commit);
    }
    return true;
}

namespace {

// The entry name of `path`: relative to `root` when below it; with no root, the path without its
// leading "/"; otherwise the item's own name.
std::string entryNameFor(const std::string& root, const std::string& rawPath, bool fullPath)
{
    const std::string path = trimTrailingSlashes(rawPath);
    auto stripLeading = [](std::string p) {
        p.erase(0, p.find_first_not_of('/') == std::string::npos ? p.size() : p.find_first_not_of('/'));
        return p;
    };
    if (fullPath) return stripLeading(path);
    if (!root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/')
        return stripLeading(path.substr(root.size()));
    if (root.empty()) return stripLeading(path);
    return lastComponent(path);
}

} // namespace

bool CZipArchive::AddNewFile(const std::string& path, int iComprLevel, bool bFullPath, int iSmartLevel,
                             std::size_t /*nBufSize: blocks are always 65536*/)
{
    m_pImpl->requireWriting();
    // The item chosen is what a link to it points to.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) CFileException::ThrowErrno(errno, path);
    const zipkit::WalkKind kind = S_ISDIR(st.st_mode)   ? zipkit::WalkKind::folder
                                  : S_ISREG(st.st_mode) ? zipkit::WalkKind::file
                                                        : zipkit::WalkKind::other;
    // A FIFO, socket or device holds nothing an archive can keep; refusing it keeps an empty
    // archive from replacing an older one.
    if (kind == zipkit::WalkKind::other) CFileException::ThrowErrno(EINVAL, path);
    const std::string noTarget;
    const zipkit::WalkItem item{kind, AT_FDCWD, path, path, st, noTarget, 0};
    return addItem(item, path, entryNameFor(m_pImpl->root, path, bFullPath), iComprLevel, iSmartLevel);
}

bool CZipArchive::AddNewFiles(const std::string& dir, ZipArchiveLib::CFileFilter& filter, bool bRecursive,
                              int iComprLevel, bool bSkipInitialPath, int iSmartLevel,
                              std::size_t /*nBufSize: blocks are always 65536*/)
{
    using zipkit::WalkKind;
    using zipkit::WalkStep;
    Impl& d = *m_pImpl;
    d.requireWriting();
    const std::string top = trimTrailingSlashes(dir);
    const std::string base = top == "/" ? top : top + "/";
    // Names are the walk's relative paths behind the top's own name relative to the root (or,
    // outside the root, behind the top's last component).
    std::string prefix;
    if (!bSkipInitialPath && top != d.root) prefix = entryNameFor(d.root, top, false);
    if (!prefix.empty()) prefix += '/';

    const auto taken = [&](const zipkit::WalkItem& item) {
        if (item.kind == WalkKind::folder) return bRecursive && filter.Evaluate(base + item.relPath, true);
        return item.kind != WalkKind::other && filter.Evaluate(base + item.relPath, false);
    };

    std::uint64_t files = 0;
    zipkit::walkTree(top, false, [&](const zipkit::WalkItem& item) {
        if (!taken(item)) return item.kind == WalkKind::folder ? WalkStep::skipFolder : WalkStep::next;
        if (item.kind != WalkKind::folder && ++files % 256 == 0 && !d.notify(CZipActionCallback::cbCount, 256))
            throw CZipException(CZipException::abortedAction, top, 0);
        return WalkStep::next;
    });
    if (files % 256 != 0 && !d.notify(CZipActionCallback::cbCount, files % 256))
        throw CZipException(CZipException::abortedAction, top, 0);

    // Every folder gets an entry of its own, before its contents, so its mode and time travel
    // with it and an extractor has made it before anything goes in.
    zipkit::PackPipeline pipeline(d.workers(), *d.spool,
                                  [&d](std::uint64_t n) { return d.notify(CZipActionCallback::cbAdd, n); });
    bool all = true;
    try {
        zipkit::walkTree(top, false, [&](const zipkit::WalkItem& item) {
            if (!taken(item)) return item.kind == WalkKind::folder ? WalkStep::skipFolder : WalkStep::next;
            all = queueItem(pipeline, item, item.kind == WalkKind::linkedFile, base + item.relPath,
                            prefix + item.relPath, iComprLevel, iSmartLevel, true) &&
                  all;
            return WalkStep::next;
        });
    } catch (...) {
        // A failure of an earlier item, still in the works, comes first.
        pipeline.finish();
        throw;
    }
    pipeline.finish();
    return all;
}
