// Extraction is safe by construction: every name is cut into components and checked before
// anything is made, and every folder on the way is created and opened one component at a time
// relative to a descriptor of the target folder, never following a symlink. So no stored name,
// link entry or link already on disk can make the kit write outside the target folder.
#include "zipkit/zip_archive.h"

#include "archive_reader.h"
#include "crc32.h"
#include "entry_decoder.h"
#include "entry_names.h"
#include "extract_engine.h"
#include "link_rules.h"
#include "tunables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libdeflate.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// While an entry's data is read, libzip answers "invalid argument" when the offsets stored in a
// damaged archive lead it to seek or read out of range: that is damage, not a fault of ours.
[[noreturn]] void throwEntryReadError(const zip_error* error, const std::string& archivePath,
                                      const std::string& entryName)
{
    if (zip_error_code_zip(error) == ZIP_ER_INVAL)
        throw CZipException(CZipException::badZipFile, entryName, 0);
    zipkit::throwZipError(error, archivePath, entryName);
}

using zipkit::kMaxLinkTarget;
using zipkit::linkTargetStaysInside;

// Closes a descriptor when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// The components of a stored name: split at "/", and at "\" when `backslashSeparates` (names
// from systems that use it; elsewhere it is a character like any other), empty and "." parts
// dropped. nullopt when a ".." part would climb out. A backslash that was the second byte of a
// double-byte character is no longer one here: legacy names are UTF-8 by now.
std::optional<std::vector<std::string>> safeComponents(const std::string& name, bool backslashSeparates)
{
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
        return true;
    };
    for (char c : name) {
        if (c == '/' || (backslashSeparates && c == '\\')) {
            if (!flush()) return std::nullopt;
        } else {
            part += c;
        }
    }
    if (!flush()) return std::nullopt;
    return parts;
}

std::string joinPath(const std::string& folder, const std::vector<std::string>& parts, std::size_t count)
{
    std::string out = folder;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    for (std::size_t i = 0; i < count; ++i) {
        if (out.empty() || out.back() != '/') out += '/';
        out += parts[i];
    }
    return out;
}

mode_t fileMode(const CZipFileHeader& info)
{
    if (info.m_uUnixMode != 0) return static_cast<mode_t>(info.m_uUnixMode & 0777);
    mode_t mode = info.IsDirectory() ? 0755 : 0644;
    if (info.m_uAttr & 0x01) mode &= ~static_cast<mode_t>(0222);
    return mode;
}

struct timespec mtimeSpec(const CZipFileHeader& info)
{
    struct timespec ts{};
    ts.tv_sec = info.m_tModTime;
    return ts;
}

} // namespace

namespace {

using zipkit::kBlock;
using zipkit::tunables;

struct Scratch
{
    std::vector<unsigned char> in;
    std::vector<unsigned char> out;
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater{nullptr,
                                                                                          libdeflate_free_decompressor};
};
Scratch& scratch()
{
    thread_local Scratch s;
    return s;
}

void writeAll(int fd, const unsigned char* data, std::size_t size, const std::string& path)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            CFileException::ThrowErrno(errno, path);
        }
        done += static_cast<std::size_t>(n);
    }
}

// The work of one entry on a worker thread: the folders on the way, the file (or link) at its
// place, its data block by block with one notification per block, then its mode, time and CRC.
void extractEntry(const zipkit::ExtractJob& job, zipkit::ExtractContext& ctx, const std::string& archivePath)
{
    const CZipFileHeader& info = job.info;
    const std::vector<std::string>& parts = job.parts;
    const std::string& targetFolder = job.targetFolder;
    auto skip = [&](const std::string& why) { ctx.skip("Skipped \"" + info.m_strName + "\": " + why); };

    // The target folder itself is the user's choice, so a link there is followed.
    Fd dir(::open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) CFileException::ThrowErrno(errno, targetFolder);

    const std::size_t folders = info.IsDirectory() ? parts.size() : parts.size() - 1;
    for (std::size_t i = 0; i < folders; ++i) {
        const std::string& part = parts[i];
        if (mkdirat(dir.get(), part.c_str(), 0755) != 0 && errno != EEXIST)
            CFileException::ThrowErrno(errno, joinPath(targetFolder, parts, i + 1));
        Fd next(openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            if (errno == ELOOP || errno == ENOTDIR) {
                const std::string on = joinPath("", parts, i + 1);
                std::string line = "\"";
                line.append(on, 1, std::string::npos);
                line += "\" is a link or a file, not a folder.";
                return skip(line);
            }
            CFileException::ThrowErrno(errno, joinPath(targetFolder, parts, i + 1));
        }
        dir = std::move(next);
    }

    if (info.IsDirectory()) {
        // Keep the owner's access so later entries can still be extracted into it; the folder's
        // own mode and time are set once every entry is written (FolderAttributes).
        fchmod(dir.get(), fileMode(info) | S_IRWXU);
        return;
    }

    const std::string& leaf = parts.back();
    const std::string outPath = joinPath(targetFolder, parts, parts.size());
    const bool isLink = info.IsSymlink();

    // Whatever stands at the file's own place is replaced: a link is removed, never written
    // through, and a read-only or hard-linked file is unlinked rather than truncated.
    auto clearPlace = [&]() {
        struct stat existing;
        if (fstatat(dir.get(), leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(existing.st_mode)) CFileException::ThrowErrno(EISDIR, outPath);
            if (unlinkat(dir.get(), leaf.c_str(), 0) != 0) CFileException::ThrowErrno(errno, outPath);
        } else if (errno != ENOENT) {
            CFileException::ThrowErrno(errno, outPath);
        }
    };

    zip_t* za = ctx.archive();
    zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(job.index), ZIP_FL_COMPRESSED);
    if (!zf) throwEntryReadError(zip_get_error(za), archivePath, info.m_strName);
    struct ZipFileCloser
    {
        zip_file_t* f;
        ~ZipFileCloser() { zip_fclose(f); }
    } closer{zf};

    Fd out;
    std::string linkTarget;
    if (isLink) {
        if (info.m_uUncomprSize > kMaxLinkTarget) return skip("its link target is too long.");
    } else {
        clearPlace();
        out = Fd(openat(dir.get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.get() < 0) CFileException::ThrowErrno(errno, outPath);
        ctx.created();
    }

    auto finishFile = [&]() {
        if (out.get() < 0) return;
        fchmod(out.get(), fileMode(info));
        const struct timespec times[2] = {{0, UTIME_OMIT}, mtimeSpec(info)};
        futimens(out.get(), times);
        const int fd = out.release();
        if (::close(fd) != 0 && errno != EINTR) CFileException::ThrowErrno(errno, outPath);
    };
    auto readStored = [&](unsigned char* buf, std::size_t want) {
        std::size_t done = 0;
        while (done < want) {
            const zip_int64_t got = zip_fread(zf, buf + done, want - done);
            if (got < 0) throwEntryReadError(zip_file_get_error(zf), archivePath, info.m_strName);
            if (got == 0) throw CZipException(CZipException::badZipFile, info.m_strName, 0);
            done += static_cast<std::size_t>(got);
        }
    };

    std::uint32_t crc = 0;
    bool stopped = false;
    // Takes one block of data: counts it against the declared size, writes it, notifies.
    // Answers false when the job must end without a report (an earlier entry failed).
    std::uint64_t produced = 0;
    auto take = [&](const unsigned char* block, std::size_t filled, bool last) {
        // The free-space check before extraction trusts the declared sizes; data that runs past
        // its size would fill the disk behind that check's back.
        produced += filled;
        if (produced > info.m_uUncomprSize) throw CZipException(CZipException::badZipFile, info.m_strName, 0);
        crc = zipkit::crc32Of(crc, block, filled);
        if (isLink) {
            linkTarget.append(reinterpret_cast<const char*>(block), filled);
        } else {
            writeAll(out.get(), block, filled, outPath);
        }
        if (!ctx.progress(filled)) {
            finishFile();
            throw CZipException(last ? CZipException::abortedSafely : CZipException::abortedAction, info.m_strName,
                                0);
        }
        if (ctx.stopRequested()) {
            stopped = true;
            return false;
        }
        return true;
    };

    Scratch& s = scratch();
    if (info.m_uMethod == 8 && info.m_uComprSize > 0 && info.m_uComprSize <= tunables().wholeLimit &&
        info.m_uUncomprSize <= tunables().wholeLimit) {
        s.in.resize(static_cast<std::size_t>(info.m_uComprSize));
        readStored(s.in.data(), s.in.size());
        // Room for one byte more than declared, so data running past its size is seen.
        s.out.resize(static_cast<std::size_t>(info.m_uUncomprSize) + 1);
        if (!s.inflater) s.inflater.reset(libdeflate_alloc_decompressor());
        if (!s.inflater) throw CMemoryException();
        std::size_t size = 0;
        const libdeflate_result rc = libdeflate_deflate_decompress(s.inflater.get(), s.in.data(), s.in.size(),
                                                                   s.out.data(), s.out.size(), &size);
        if (rc == LIBDEFLATE_INSUFFICIENT_SPACE || (rc == LIBDEFLATE_SUCCESS && size > info.m_uUncomprSize))
            throw CZipException(CZipException::badZipFile, info.m_strName, 0);
        if (rc != LIBDEFLATE_SUCCESS) throw CZipException(CZipException::dataError, info.m_strName, 0);
        for (std::size_t at = 0; at < size; at += kBlock) {
            const std::size_t n = std::min(kBlock, size - at);
            if (!take(s.out.data() + at, n, at + n == size)) break;
        }
    } else {
        s.in.resize(tunables().readSize);
        s.out.resize(kBlock);
        zipkit::EntryDecoder decoder(info.m_uMethod, info.m_strName, info.m_uUncomprSize);
        std::uint64_t compLeft = info.m_uComprSize;
        if (compLeft == 0) decoder.setInputEnd();
        while (!decoder.finished()) {
            std::size_t filled = 0;
            while (filled < kBlock && !decoder.finished()) {
                if (decoder.needsInput() && compLeft > 0) {
                    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(compLeft, s.in.size()));
                    readStored(s.in.data(), want);
                    compLeft -= want;
                    decoder.setInput(s.in.data(), want);
                    if (compLeft == 0) decoder.setInputEnd();
                }
                filled += decoder.decode(s.out.data() + filled, kBlock - filled);
            }
            if (filled == 0) break;
            if (!take(s.out.data(), filled, decoder.finished())) break;
            if (isLink && linkTarget.size() > kMaxLinkTarget) return skip("its link target is too long.");
        }
    }
    if (stopped) {
        finishFile();
        return;
    }

    if (isLink) {
        if (!linkTargetStaysInside(linkTarget, parts.size() - 1))
            return skip("its link target leads outside the target folder.");
        clearPlace();
        if (symlinkat(linkTarget.c_str(), dir.get(), leaf.c_str()) != 0) CFileException::ThrowErrno(errno, outPath);
        ctx.created();
        const struct timespec times[2] = {{0, UTIME_OMIT}, mtimeSpec(info)};
        utimensat(dir.get(), leaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
    } else {
        finishFile();
    }
    // Data that ends before its declared size is damaged whatever its CRC says: a size off by
    // exactly 4 GiB leaves the CRC matching and the file silently short.
    if (produced != info.m_uUncomprSize) throw CZipException(CZipException::badZipFile, info.m_strName, 0);
    if (crc != info.m_uCrc32) throw CZipException(CZipException::badCrc, info.m_strName, 0);
}

} // namespace

bool zipkit::ArchiveReader::extractFile(int index, const std::string& targetFolder, bool bFullPath,
                                        const char* lpszNewName)
{
    requireOpen();
    CZipFileHeader info;
    if (!this->info(info, index)) throw CZipException(CZipException::internalError, m_path, 0);

    auto skip = [&](const std::string& why) {
        m_skipped.push_back("Skipped \"" + info.m_strName + "\": " + why);
        m_skippedIndex.push_back(index);
        return false;
    };

    if (info.m_bEncrypted && !info.IsDirectory()) {
        // Every entry before it is finished first, and an earlier failure comes first.
        finishExtracting();
        throw CZipException(CZipException::badPassword, info.m_strName, 0);
    }

    // A new name is the caller's, who may separate with either.
    auto parsed = lpszNewName ? safeComponents(lpszNewName, true)
                              : safeComponents(info.m_strName, zipkit::hostUsesBackslash(info.m_uMadeBy));
    if (!parsed) return skip("its path leads outside the target folder.");
    std::vector<std::string> parts = std::move(*parsed);
    if (!bFullPath && parts.size() > 1) parts.erase(parts.begin(), parts.end() - 1);
    if (parts.empty()) return info.IsDirectory() ? true : skip("its name is empty.");
    if (!info.IsDirectory() && !zipkit::EntryDecoder::supports(info.m_uMethod))
        return skip("unsupported compression method " + std::to_string(info.m_uMethod) + ".");

    if (!m_extractor) {
        m_extractor = std::make_unique<zipkit::ExtractEngine>(
            workers(), *m_bytes, m_path,
            [archivePath = m_path](const zipkit::ExtractJob& job, zipkit::ExtractContext& ctx) {
                extractEntry(job, ctx, archivePath);
            },
            [this](std::uint64_t n) { return m_notifier.notify(CZipActionCallback::cbExtract, n); });
    }
    // Before the entry is handed out, on this thread: the callback's Init is not made for
    // concurrent calls.
    if (!info.IsDirectory())
        m_notifier.init(CZipActionCallback::cbExtract, joinPath(targetFolder, parts, parts.size()), info.m_strName);
    if (info.IsDirectory()) m_folders.remember(targetFolder, parts, fileMode(info), info.m_tModTime);
    zipkit::ExtractJob job;
    job.index = index;
    job.info = std::move(info);
    job.parts = std::move(parts);
    job.targetFolder = targetFolder;
    m_extractor->submit(std::move(job));
    return true;
}
