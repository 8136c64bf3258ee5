#include "zipkit/format/archive_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "zipkit/base/fd_io.h"
#include "zipkit/format/directory_reader.h"
#include "zipkit/format/zip_format.h"
#include "zipkit/format/zip_records.h"

namespace zipkit {

namespace {

using namespace format;

struct SourceState {
    explicit SourceState(const ArchiveBytes& view) : bytes(view) {}

    ArchiveBytes bytes;
    std::uint64_t pos = 0;
    zip_error_t error{};

    // libzip reads the central directory a record at a time, two small reads per entry: once
    // the reads run on from each other, they are served from one larger read ahead. A read that
    // jumps far reads only what it asks for, so large entries' data is not read here on the way.
    // A short jump forward is a walk over the local headers of small entries (libzip reads two
    // fields of each when a local extra field is asked for): those lie within a few hundred
    // bytes of each other, and one read ahead serves dozens of them (on 100,000 entries of 0 to
    // 2 KiB, 400,000 reads of 4 and 28 bytes were a tenth of the job's time).
    static constexpr std::uint64_t kShortJump = 8 * 1024;
    static constexpr std::size_t kHeadersAhead = 64 * 1024;
    std::vector<unsigned char> ahead;
    std::uint64_t aheadAt = 0;
    std::uint64_t lastEnd = ~std::uint64_t{0};
    unsigned streak = 0;

    long long read(unsigned char* out, std::size_t len) {
        if (pos >= aheadAt && pos - aheadAt < ahead.size() &&
            ahead.size() - (pos - aheadAt) >= len) {
            std::memcpy(out, ahead.data() + (pos - aheadAt), len);
            lastEnd = pos + len;
            return static_cast<long long>(len);
        }
        const bool shortJump =
            lastEnd != ~std::uint64_t{0} && pos > lastEnd && pos - lastEnd <= kShortJump;
        streak = pos == lastEnd ? streak + 1 : 0;
        const std::size_t want = streak >= 4   ? 256 * 1024
                                 : shortJump   ? kHeadersAhead
                                 : streak >= 1 ? 4096
                                               : 0;
        long long n = 0;
        if (len >= want) {
            n = bytes.read(pos, out, len);
        } else {
            ahead.resize(want);
            const long long got = bytes.read(pos, ahead.data(), want);
            ahead.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
            aheadAt = pos;
            if (got < 0) return -1;
            n = std::min<long long>(got, static_cast<long long>(len));
            std::memcpy(out, ahead.data(), static_cast<std::size_t>(n));
        }
        if (n > 0) lastEnd = pos + static_cast<std::uint64_t>(n);
        return n;
    }
};

zip_int64_t viewSource(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<SourceState*>(userdata);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            s->pos = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const long long n = s->read(static_cast<unsigned char*>(data), len);
            if (n < 0) {
                zip_error_set(&s->error, ZIP_ER_READ, errno);
                return -1;
            }
            s->pos += static_cast<std::uint64_t>(n);
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
            if (!st) return -1;
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE;
            st->size = s->bytes.size();
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t at =
                zip_source_seek_compute_offset(s->pos, s->bytes.size(), data, len, &s->error);
            if (at < 0) return -1;
            s->pos = static_cast<std::uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(s->pos);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, data, len);
        case ZIP_SOURCE_FREE:
            delete s;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// Drops the bytes after the last whole extra field of the central record at `records[at]`, the
// last one there. True when there were any.
bool trimExtraPadding(std::vector<unsigned char>& records, std::size_t at) {
    const CentralRecord r{records.data() + at};
    const std::size_t extraLen = r.extraLength();
    const std::size_t whole = wholeExtraFields(r.extra(), extraLen);
    if (whole == extraLen) return false;
    const std::size_t extraAt = at + kCentralSize + r.nameLength();
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(extraAt + whole),
                  records.begin() + static_cast<std::ptrdiff_t>(extraAt + extraLen));
    records[at + 30] = static_cast<unsigned char>(whole & 0xFF);
    records[at + 31] = static_cast<unsigned char>(whole >> 8);
    return true;
}

}  // namespace

ArchiveBytes::ArchiveBytes(int fd) : m_fd(fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) m_fileSize = static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t ArchiveBytes::size() const {
    if (m_cut) return m_cut->at + m_cut->end.size();
    return m_repair ? m_repair->stored + m_repair->end.size() : m_fileSize;
}

ArchiveBytes ArchiveBytes::sealedAt(std::uint64_t at, std::uint64_t count, std::uint64_t size,
                                    std::uint64_t offset) const {
    ArchiveBytes view = *this;
    auto cut = std::make_shared<Cut>();
    cut->at = std::min(at, this->size());
    appendSealedEndRecords(cut->end, cut->at, count, size, offset);
    view.m_cut = std::move(cut);
    return view;
}

long long ArchiveBytes::read(std::uint64_t offset, unsigned char* out, std::size_t size) const {
    if (!m_cut) return readUncut(offset, out, size);
    const Cut& c = *m_cut;
    std::size_t done = 0;
    if (offset < c.at) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, c.at - offset));
        const long long got = readUncut(offset, out, n);
        if (got < 0 || static_cast<std::size_t>(got) < n) return got;
        done = n;
    }
    const std::uint64_t at = offset + done;
    if (done < size && at >= c.at && at - c.at < c.end.size()) {
        const auto from = static_cast<std::size_t>(at - c.at);
        const std::size_t n = std::min(size - done, c.end.size() - from);
        std::memcpy(out + done, c.end.data() + from, n);
        done += n;
    }
    return static_cast<long long>(done);
}

long long ArchiveBytes::readUncut(std::uint64_t offset, unsigned char* out,
                                  std::size_t size) const {
    if (!m_repair) return preadAll(m_fd, offset, out, size);
    const Repair& r = *m_repair;
    std::size_t done = 0;
    if (offset < r.stored) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, r.stored - offset));
        const long long got = preadAll(m_fd, offset + r.shift, out, n);
        if (got < 0) return -1;
        if (static_cast<std::size_t>(got) < n) return got;  // the file shrank under us
        done = n;
    }
    const std::uint64_t at = offset + done;
    if (done < size && at >= r.stored && at - r.stored < r.end.size()) {
        const auto from = static_cast<std::size_t>(at - r.stored);
        const std::size_t n = std::min(size - done, r.end.size() - from);
        std::memcpy(out + done, r.end.data() + from, n);
        done += n;
    }
    return static_cast<long long>(done);
}

bool ArchiveBytes::readAt(std::uint64_t offset, unsigned char* out, std::size_t size) const {
    const long long n = read(offset, out, size);
    if (n >= 0 && static_cast<std::size_t>(n) < size) errno = EIO;
    return n >= 0 && static_cast<std::size_t>(n) == size;
}

bool ArchiveBytes::repair() {
    ArchiveBytes file = *this;  // the file as stored, whatever view this is
    file.m_repair.reset();
    file.m_cut.reset();
    const std::uint64_t fileSize = m_fileSize;
    if (fileSize < kEocdSize) return false;
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, kEocdSize + kMaxComment);
    const std::uint64_t tailStart = fileSize - tailSize;
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
    if (!file.readAt(tailStart, tail.data(), tail.size())) return false;
    auto sigAt = [&](std::uint64_t at, std::uint32_t sig) {
        unsigned char b[4];
        return at + 4 <= fileSize && file.readAt(at, b, 4) && le32(b) == sig;
    };

    // The last end record whose directory parses wins; junk after it, even junk that holds the
    // signature, is passed over that way.
    for (std::size_t p = tail.size() - kEocdSize + 1; p-- > 0;) {
        const unsigned char* e = tail.data() + p;
        if (le32(e) != kEocdSig) continue;
        const std::uint64_t eocdPos = tailStart + p;
        DirectoryLocation dir = directoryOfEnd(e);
        std::uint64_t dirEnd = eocdPos;  // where the directory's records must stop
        unsigned char loc[kZip64LocatorSize];
        if (eocdPos >= kZip64LocatorSize + kZip64EocdSize &&
            file.readAt(eocdPos - kZip64LocatorSize, loc, sizeof loc) &&
            le32(loc) == kZip64LocatorSig) {
            // The Zip64 record sits right before its locator; its stored offset may be off by
            // the same prefix as every other.
            unsigned char rec[kZip64EocdSize];
            const std::uint64_t recPos = eocdPos - kZip64LocatorSize - kZip64EocdSize;
            if (!file.readAt(recPos, rec, sizeof rec) || le32(rec) != kZip64EocdSig) continue;
            const DirectoryLocation wide = directoryOfZip64End(rec);
            if (!endRecordsAgree(dir, wide)) return false;
            dir = wide;
            dirEnd = recPos;
        }
        std::optional<std::uint64_t> shift;
        if (dir.offset < dirEnd && sigAt(dir.offset, kCentralSig)) {
            shift = 0;
        } else if (dir.size <= dirEnd && dirEnd - dir.size >= dir.offset &&
                   sigAt(dirEnd - dir.size, kCentralSig)) {
            shift = dirEnd - dir.size - dir.offset;
        } else if (dir.count == 0 && dir.size == 0) {
            shift = 0;
        }
        if (!shift) continue;

        // The directory's true size and count: its records, walked one by one up to the end
        // records. A count short of what is there is the writer's slip (a sloppy writer, or a
        // count that wrapped at 65536), as the extractors that walk the directory take it; the
        // walk never leaves the stretch between the directory's start and the end records.
        const std::uint64_t start = dir.offset + *shift;
        DirectoryReader reader(file, start, dirEnd - start);
        std::uint64_t pos = 0;
        std::uint64_t found = 0;
        bool padded = false;
        for (std::size_t total = 0; const unsigned char* h = reader.record(pos, total);) {
            const CentralRecord r{h};
            padded = padded || wholeExtraFields(r.extra(), r.extraLength()) != r.extraLength();
            pos += total;
            ++found;
        }
        if (found < dir.count) continue;
        auto r = std::make_shared<Repair>();
        r->shift = *shift;
        std::uint64_t size = pos;
        if (padded) {
            // The records as they will be read: padding after a record's last extra field (which
            // libzip refuses, and the common extractors pass over) is left out of its copy.
            std::vector<unsigned char>& records = r->end;
            for (std::uint64_t at = 0, total = 0; at < pos; at += total) {
                std::size_t length = 0;
                const unsigned char* h = reader.record(at, length);
                if (!h) return false;  // the file changed under us
                total = length;
                const std::size_t first = records.size();
                records.insert(records.end(), h, h + length);
                trimExtraPadding(records, first);
            }
            r->stored = dir.offset;
            size = records.size();
        } else {
            r->stored = dir.offset + pos;
        }
        r->dir = {found, size, dir.offset};
        // Without the comment: it is of no use to the jobs, and it may be the part cut short.
        appendSealedEndRecords(r->end, r->stored + r->end.size(), found, size, dir.offset);
        m_repair = std::move(r);
        return true;
    }
    return false;
}

std::optional<DirectoryLocation> ArchiveBytes::repairedDirectory() const {
    if (!m_repair) return std::nullopt;
    return m_repair->dir;
}

bool ArchiveBytes::tailHoldsSeveralEnds() const {
    const std::uint64_t viewSize = size();
    const std::uint64_t tailSize = std::min<std::uint64_t>(viewSize, kLibzipTail);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
    if (tailSize < kEocdSize || !readAt(viewSize - tailSize, tail.data(), tail.size()))
        return false;
    int ends = 0;
    for (std::size_t p = 0; p + kEocdSize <= tail.size() && ends < 2; ++p)
        if (le32(tail.data() + p) == kEocdSig) ++ends;
    return ends > 1;
}

bool ArchiveBytes::directoryRunsOn() const {
    if (m_repair || m_fileSize < kEocdSize) return false;
    const std::uint64_t tailSize = std::min<std::uint64_t>(m_fileSize, kEocdSize + kMaxComment);
    const std::uint64_t tailStart = m_fileSize - tailSize;
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
    if (preadAll(m_fd, tailStart, tail.data(), tail.size()) != static_cast<long long>(tail.size()))
        return false;
    for (std::size_t p = tail.size() - kEocdSize + 1; p-- > 0;) {
        const unsigned char* e = tail.data() + p;
        if (le32(e) != kEocdSig) continue;
        // An archive that needs Zip64 records keeps its counts there; a 16-bit count that wrapped
        // is the case this is for, and that archive has none.
        const DirectoryLocation dir = directoryOfEnd(e);
        const std::uint64_t eocdPos = tailStart + p;
        const std::uint64_t after = dir.offset + dir.size;
        if (dir.offset == 0xFFFFFFFF || after + kCentralSize > eocdPos) return false;
        unsigned char sig[4];
        return preadAll(m_fd, after, sig, sizeof sig) == sizeof sig && le32(sig) == kCentralSig;
    }
    return false;
}

bool ArchiveBytes::centralDirectoryEncrypted() const {
    // The first local header: at the start, or after a prefix.
    const std::uint64_t at = m_repair ? m_repair->shift : 0;
    unsigned char h[8];
    if (preadAll(m_fd, at, h, sizeof h) != sizeof h || le32(h) != kLocalSig) return false;
    const std::uint16_t flags = le16(h + 6);
    // Bit 13 says the header's values are masked, which only an encrypted directory does; the
    // header need not say its own data is encrypted as well.
    return (flags & 0x2000) != 0;
}

zip_source_t* ArchiveBytes::makeSource(zip_error_t* error) const {
    auto* state = new SourceState(*this);
    zip_source_t* src = zip_source_function_create(viewSource, state, error);
    if (!src) delete state;
    return src;
}

}  // namespace zipkit
