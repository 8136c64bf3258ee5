#include "zipkit/extract/entry_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zipkit/base/crc32.h"
#include "zipkit/base/scratch_buffer.h"
#include "zipkit/base/tunables.h"
#include "zipkit/codec/entry_decoder.h"
#include "zipkit/exceptions.h"
#include "zipkit/extract/extract_policy.h"
#include "zipkit/extract/large_entry.h"
#include "zipkit/extract/stored_bytes.h"
#include "zipkit/fs/safe_folders.h"
#include "zipkit/threads/block_relay.h"

namespace zipkit {

namespace {

// A worker's buffers, kept from one entry to the next.
struct Scratch {
    ScratchBuffer in;
    ScratchBuffer out;
    std::vector<std::vector<unsigned char>> relay{kRelayBlocks};
};
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

void writeAll(int fd, const unsigned char* data, std::size_t size, const std::string& path) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            CFileException::ThrowErrno(errno, path);
        }
        done += static_cast<std::size_t>(n);
    }
}

struct timespec mtimeSpec(const CZipFileHeader& info) {
    struct timespec ts {};
    ts.tv_sec = info.m_tModTime;
    ts.tv_nsec = info.m_uModTimeNanos;
    return ts;
}

// One entry's way from its stored bytes to its place on disk. Each step that answers false has
// ended the entry: it was skipped (with its line), or it stopped because an earlier entry failed.
class EntryExtraction final : public LargeEntryOutput {
  public:
    EntryExtraction(const ExtractJob& job, ExtractContext& ctx)
        : m_job(job),
          m_info(job.info),
          m_ctx(ctx),
          m_tunables(ctx.settings().tunables),
          m_isLink(job.info.IsSymlink()),
          m_outPath(joinPath(job.targetFolder, job.parts, job.parts.size())) {}

    bool openFolders();
    void keepFolderOpenToOwner();
    bool openOutput();
    bool decodeInto(StoredBytes& data);
    bool finishFileOrLink();
    void checkSizeAndCrc() const;

  private:
    const char* leaf() const { return m_job.parts.back().c_str(); }
    void skip(const std::string& reason) { m_ctx.skip(skipLine(m_info.m_strName, reason)); }
    void clearPlace();
    void finishFile();
    bool notify(std::size_t size, bool last);
    void decodeWhole(EntryDecoder& decoder, StoredBytes& data);
    bool decodeStreamed(EntryDecoder& decoder, StoredBytes& data);
    bool decodeLarge(EntryDecoder& decoder, StoredBytes& data);

    // What the large-entry path writes through (large_entry.h).
    bool take(const unsigned char* block, std::size_t filled, bool last) override;
    std::uint64_t produced() const override { return m_produced; }
    std::uint32_t crc() const override { return m_crc; }
    void takeWritten(std::uint64_t size, std::uint32_t crc) override;
    void setCutAtClose(bool cut) override { m_cutAtClose = cut; }

    const ExtractJob& m_job;
    const CZipFileHeader& m_info;
    ExtractContext& m_ctx;
    const Tunables& m_tunables;
    const bool m_isLink;
    const std::string m_outPath;
    int m_dir = -1;  // the folder the entry is made in, owned by the worker's FolderCursor
    Fd m_out;        // the file being written; a link's target is gathered in m_linkTarget instead
    bool m_modeSet = false;  // m_out was made with its final mode
    // A second half may have written past what m_out's own writes reached: set by the worker
    // before the relay's thread can close the file, cleared once the half is taken.
    std::atomic<bool> m_cutAtClose{false};
    std::string m_linkTarget;
    std::uint64_t m_produced = 0;
    std::uint32_t m_crc = 0;
    bool m_stopped = false;
};

bool EntryExtraction::openFolders() {
    const std::string& target = m_job.targetFolder;
    const std::vector<std::string>& parts = m_job.parts;
    const std::size_t folders = m_info.IsDirectory() ? parts.size() : parts.size() - 1;
    const FolderCursor::Result walk =
        m_ctx.folders().walk(target, parts, folders, true, m_job.targetDir);
    for (const std::size_t level : walk.made) m_ctx.madeFolder(level);
    if (walk.stop == FolderWalk::Stop::notAFolder) {
        skip(skipNotAFolder(parts, walk.at + 1));
        return false;
    }
    if (walk.stop == FolderWalk::Stop::failed && walk.at == SIZE_MAX)
        CFileException::ThrowErrno(walk.error, target);
    if (walk.stop == FolderWalk::Stop::failed)
        CFileException::ThrowErrno(walk.error, joinPath(target, parts, walk.at + 1));
    m_dir = walk.dir;
    return true;
}

// Keeps the owner's access so later entries can still be extracted into it; the folder's own
// mode and time are set once every entry is written (FolderAttributes).
void EntryExtraction::keepFolderOpenToOwner() { fchmod(m_dir, keptMode(m_info) | S_IRWXU); }

// Whatever stands at the entry's own place is replaced: a link is removed, never written
// through, and a read-only or hard-linked file is unlinked rather than truncated.
void EntryExtraction::clearPlace() {
    struct stat existing;
    if (fstatat(m_dir, leaf(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(existing.st_mode)) CFileException::ThrowErrno(EISDIR, m_outPath);
        if (unlinkat(m_dir, leaf(), 0) != 0) CFileException::ThrowErrno(errno, m_outPath);
    } else if (errno != ENOENT) {
        CFileException::ThrowErrno(errno, m_outPath);
    }
}

// A file is made now and written as its data comes; a link only once its whole target is known
// to point inside.
bool EntryExtraction::openOutput() {
    if (m_isLink) {
        if (linkTargetFits(m_info.m_uUncomprSize)) return true;
        skip(kSkipLinkTooLong);
        return false;
    }
    // The place is usually free: it is cleared only when the exclusive create finds it taken, so a
    // fresh extraction pays no stat per file.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // The file is made with its final mode when the mask leaves that mode whole (as the usual 022
    // does for the usual modes), which saves a system call per file; else it is made private and
    // given its mode at the end, which the mask does not touch. A new file is open for writing
    // whatever its mode says.
    const int mask = m_ctx.creationMask();
    m_modeSet = mask >= 0 && (keptMode(m_info) & static_cast<mode_t>(mask)) == 0;
    const mode_t mode = m_modeSet ? keptMode(m_info) : 0600;
    m_out = Fd(openat(m_dir, leaf(), flags, mode));
    if (!m_out.valid() && errno == EEXIST) {
        clearPlace();
        m_out = Fd(openat(m_dir, leaf(), flags, mode));
    }
    if (!m_out.valid()) CFileException::ThrowErrno(errno, m_outPath);
    m_ctx.created();
    return true;
}

void EntryExtraction::finishFile() {
    if (!m_out.valid()) return;
    // A second half not taken may have been copied in past what was written; a stopped entry
    // keeps only what was written in order, as without it.
    if (m_cutAtClose) {
        const off_t written = lseek(m_out.get(), 0, SEEK_CUR);
        if (written >= 0 && ftruncate(m_out.get(), written) != 0)
            CFileException::ThrowErrno(errno, m_outPath);
    }
    if (!m_modeSet) fchmod(m_out.get(), keptMode(m_info));
    const struct timespec times[2] = {{0, UTIME_OMIT}, mtimeSpec(m_info)};
    futimens(m_out.get(), times);
    const int fd = m_out.release();
    if (::close(fd) != 0 && errno != EINTR) CFileException::ThrowErrno(errno, m_outPath);
}

// Takes one block of data: counts it against the declared size, writes it, notifies. Answers
// false when the entry must end without a report (an earlier entry failed).
bool EntryExtraction::take(const unsigned char* block, std::size_t filled, bool last) {
    // The free-space check before extraction trusts the declared sizes; data that runs past its
    // size would fill the disk behind that check's back.
    m_produced += filled;
    if (m_produced > m_info.m_uUncomprSize)
        throw CZipException(CZipException::badZipFile, m_info.m_strName, 0);
    m_crc = crc32Of(m_crc, block, filled);
    if (m_isLink) {
        m_linkTarget.append(reinterpret_cast<const char*>(block), filled);
    } else {
        writeAll(m_out.get(), block, filled, m_outPath);
    }
    return notify(filled, last);
}

// Tells the callback `size` more bytes are on disk. Answers false when the entry must end without
// a report (an earlier entry failed); throws when the callback said stop.
bool EntryExtraction::notify(std::size_t size, bool last) {
    if (!m_ctx.progress(size)) {
        finishFile();
        throw CZipException(last ? CZipException::abortedSafely : CZipException::abortedAction,
                            m_info.m_strName, 0);
    }
    if (m_ctx.stopRequested()) {
        m_stopped = true;
        return false;
    }
    return true;
}

void EntryExtraction::decodeWhole(EntryDecoder& decoder, StoredBytes& data) {
    Scratch& s = scratch();
    const unsigned char* in = data.whole(s.in);
    // Room for one byte more than declared, so data running past its size is seen.
    const std::size_t room = static_cast<std::size_t>(m_info.m_uUncomprSize) + 1;
    unsigned char* out = s.out.room(room, wholeBound(m_tunables) + 1);
    const std::size_t size =
        decoder.decodeWhole(in, static_cast<std::size_t>(data.size()), out, room);
    for (std::size_t at = 0; at < size; at += kBlock) {
        const std::size_t n = std::min(kBlock, size - at);
        if (!take(out + at, n, at + n == size)) return;
    }
}

// False when the entry was skipped on the way.
bool EntryExtraction::decodeStreamed(EntryDecoder& decoder, StoredBytes& data) {
    Scratch& s = scratch();
    StoredFeed feed(decoder, data, s.in.room(m_tunables.readSize, wholeBound(m_tunables)),
                    m_tunables.readSize, data.size());
    unsigned char* out = s.out.room(kBlock, wholeBound(m_tunables) + 1);
    while (!decoder.finished()) {
        const std::size_t filled = feed.fill(out, kBlock);
        if (filled == 0) break;
        if (!take(out, filled, decoder.finished())) break;
        if (m_isLink && !linkTargetFits(m_linkTarget.size())) {
            skip(kSkipLinkTooLong);
            return false;
        }
    }
    return true;
}

// False when no thread could be started: nothing has been decoded, and one thread does it all.
bool EntryExtraction::decodeLarge(EntryDecoder& decoder, StoredBytes& data) {
    Scratch& s = scratch();
    LargeEntry large(m_job, m_ctx, m_dir, m_out.get(), *this);
    return large.decode(decoder, data, s.in.room(m_tunables.readSize, wholeBound(m_tunables)),
                        s.relay);
}

// The second half's rest, taken while the relay is idle.
void EntryExtraction::takeWritten(std::uint64_t size, std::uint32_t crc) {
    m_cutAtClose = false;
    m_crc = crc;
    for (std::uint64_t done = 0; done < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - done));
        done += n;
        m_produced += n;
        if (!notify(n, done == size)) break;
    }
}

// An entry that stopped keeps what it wrote, finished, for the engine to remove.
bool EntryExtraction::decodeInto(StoredBytes& data) {
    EntryDecoder decoder(m_info.m_uMethod, m_info.m_strName, m_info.m_uUncomprSize, data.size(),
                         m_tunables, m_job.flags);
    if (decoder.prefersWhole()) {
        decodeWhole(decoder, data);
    } else if (!LargeEntry::wanted(m_info, m_isLink, m_tunables) || !decodeLarge(decoder, data)) {
        if (!decodeStreamed(decoder, data)) return false;
    }
    if (m_stopped) {
        finishFile();
        return false;
    }
    return true;
}

bool EntryExtraction::finishFileOrLink() {
    if (!m_isLink) {
        finishFile();
        return true;
    }
    if (!linkMayPoint(m_linkTarget, m_job.parts)) {
        skip(kSkipLinkOutside);
        return false;
    }
    clearPlace();
    if (symlinkat(m_linkTarget.c_str(), m_dir, leaf()) != 0)
        CFileException::ThrowErrno(errno, m_outPath);
    m_ctx.created();
    const struct timespec times[2] = {{0, UTIME_OMIT}, mtimeSpec(m_info)};
    utimensat(m_dir, leaf(), times, AT_SYMLINK_NOFOLLOW);
    return true;
}

// Data that ends before its declared size is damaged whatever its CRC says: a size off by exactly
// 4 GiB leaves the CRC matching and the file silently short.
void EntryExtraction::checkSizeAndCrc() const {
    if (m_produced != m_info.m_uUncomprSize)
        throw CZipException(CZipException::badZipFile, m_info.m_strName, 0);
    // AE-2 stores no CRC (a zero): its authentication code, checked already, stands for it.
    if (aesKeyBytes(m_info) != 0 && m_info.m_uCrc32 == 0) return;
    if (m_crc != m_info.m_uCrc32) throw CZipException(CZipException::badCrc, m_info.m_strName, 0);
}

}  // namespace

void extractEntry(const ExtractJob& job, ExtractContext& ctx, ZipHandles& handles,
                  const std::string& archivePath) {
    EntryExtraction entry(job, ctx);
    if (!entry.openFolders()) return;
    if (job.info.IsDirectory()) return entry.keepFolderOpenToOwner();
    StoredBytes data(job, ctx, handles, archivePath);
    if (!entry.openOutput()) return;
    try {
        if (!entry.decodeInto(data)) return;
        data.finish(scratch().in);
        if (!entry.finishFileOrLink()) return;
        entry.checkSizeAndCrc();
    } catch (const CZipException& e) {
        // Decrypted with a wrong password that passed the verifier by chance, the data is noise:
        // it fails to decode, its CRC or its code. The user is asked again; the engine removes
        // what the entry made, as for any failed entry. A stop is a stop, whatever was being
        // decrypted.
        const bool stopped = e.m_iCause == CZipException::abortedAction ||
                             e.m_iCause == CZipException::abortedSafely;
        if (!job.info.m_bEncrypted || stopped) throw;
        throw CZipException(CZipException::badPassword, job.info.m_strName, 0);
    }
}

}  // namespace zipkit
