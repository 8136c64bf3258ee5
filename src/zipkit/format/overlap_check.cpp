#include "zipkit/format/overlap_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "zipkit/base/crc32.h"
#include "zipkit/exceptions.h"
#include "zipkit/format/directory_reader.h"
#include "zipkit/format/zip_format.h"

namespace zipkit {

namespace {

using namespace format;

using Directory = DirectoryLocation;

struct Entry {
    std::uint64_t compSize;
    std::uint64_t localOffset;
    std::uint16_t madeBy;
};

// The directories an end record at `eocdPos` may describe: the Zip64 record's when a locator
// precedes it, and its own values. Only those that lie within the file. Throws `damaged` when the
// two records describe different directories: readers that take either would see other entries.
template <typename Damaged>
std::vector<Directory> directoriesAt(const ArchiveBytes& archive, std::uint64_t fileSize,
                                     std::uint64_t eocdPos, const unsigned char* eocd,
                                     const Damaged& damaged) {
    std::vector<Directory> found;
    const Directory classic = directoryOfEnd(eocd);
    unsigned char loc[20];
    if (eocdPos >= sizeof loc && archive.readAt(eocdPos - sizeof loc, loc, sizeof loc) &&
        le32(loc) == kZip64LocatorSig) {
        const std::uint64_t at = zip64EndOffset(loc);
        unsigned char rec[56];
        if (at < fileSize && archive.readAt(at, rec, sizeof rec) && le32(rec) == kZip64EocdSig) {
            const Directory wide = directoryOfZip64End(rec);
            if (!endRecordsAgree(classic, wide)) throw damaged();
            found.push_back(wide);
        }
    }
    found.push_back(classic);
    std::erase_if(found, [&](const Directory& d) {
        return d.offset > fileSize || d.size > fileSize - d.offset;
    });
    return found;
}

// A directory read against libzip's: `parses` when it holds its end record's count of records,
// `entries` when those are, index by index, the ones libzip read (name and compressed size).
struct DirectoryMatch {
    bool parses = false;
    std::optional<std::vector<Entry>> entries;
};

DirectoryMatch readDirectory(const ArchiveBytes& archive, const Directory& dir, zip_t* za,
                             std::uint64_t count) {
    DirectoryMatch match;
    if (dir.count > dir.size / kCentralSize) return match;
    DirectoryReader reader(archive, dir.offset, dir.size);
    std::vector<Entry> entries;
    bool same = dir.count == count;
    if (same) entries.reserve(static_cast<std::size_t>(count));
    std::uint64_t pos = 0;
    for (std::uint64_t i = 0; i < dir.count; ++i) {
        std::size_t total = 0;
        const unsigned char* h = reader.record(pos, total);
        if (!h) return match;
        pos += total;
        if (!same) continue;
        const CentralRecord r{h};
        const CentralSizes sizes = centralSizes(r);
        const std::string_view stored(reinterpret_cast<const char*>(r.name()), r.nameLength());
        // A Unicode Path field whose CRC matches the stored name: libzip reports its name instead.
        std::string_view unicode;
        const unsigned char* extra = r.extra();
        const std::size_t extraLen = r.extraLength();
        for (std::size_t x = 0; x + 4 <= extraLen;) {
            const std::uint16_t id = le16(extra + x), len = le16(extra + x + 2);
            if (x + 4 + len > extraLen) break;
            if (id == 0x7075 && len >= 5 && extra[x + 4] == 1 &&
                le32(extra + x + 5) == crc32Of(0, r.name(), r.nameLength())) {
                unicode = std::string_view(reinterpret_cast<const char*>(extra + x + 9), len - 5);
            }
            x += 4 + len;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        const char* name = zip_stat_index(za, i, ZIP_FL_ENC_RAW, &st) == 0
                               ? zip_get_name(za, i, ZIP_FL_ENC_RAW)
                               : nullptr;
        same = name && (stored == name || unicode == name) && (st.valid & ZIP_STAT_COMP_SIZE) &&
               st.comp_size == sizes.compSize;
        if (same) entries.push_back({sizes.compSize, sizes.localOffset, le16(h + 4)});
    }
    match.parses = true;
    if (same) match.entries = std::move(entries);
    return match;
}

// Local headers read through one buffer: a header the last read covered costs nothing, any other
// starts a new read at it. A read is never larger than kWindow, so an entry's data is read here
// only where it lies between headers close enough to share a read.
class HeaderWindow {
  public:
    HeaderWindow(const ArchiveBytes& archive, std::uint64_t fileSize)
        : m_archive(archive), m_fileSize(fileSize) {}

    // The 30 bytes of the local header at `offset`, or null when they are not all in the file.
    const unsigned char* header(std::uint64_t offset) {
        if (offset >= m_fileSize || m_fileSize - offset < kLocalSize) return nullptr;
        if (offset < m_start || offset - m_start + kLocalSize > m_buf.size()) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, m_fileSize - offset));
            m_buf.resize(want);
            const long long got = m_archive.read(offset, m_buf.data(), want);
            m_buf.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
            m_start = offset;
            if (m_buf.size() < kLocalSize) return nullptr;
        }
        return m_buf.data() + (offset - m_start);
    }

  private:
    static constexpr std::size_t kWindow = 64 * 1024;
    const ArchiveBytes& m_archive;
    const std::uint64_t m_fileSize;
    std::uint64_t m_start = 0;
    std::vector<unsigned char> m_buf;
};

}  // namespace

std::vector<std::uint64_t> OverlapCheck::run(zip_t* za, const std::string& path,
                                             std::vector<std::uint16_t>* flags,
                                             std::vector<std::uint16_t>* madeBy,
                                             std::vector<Span>* spans) const {
    const ArchiveBytes& archive = m_archive;
    const auto damaged = [&] { return CZipException(CZipException::badZipFile, path, 0); };
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count <= 0) {
        if (spans) spans->clear();
        return {};
    }
    const std::uint64_t fileSize = archive.size();
    if (fileSize < kEocdSize) throw damaged();

    // The end record lies in the last 22 bytes plus the longest comment. The directory read is the
    // last end record's that parses, as every other reader takes it; libzip, which guesses among
    // the end records it finds, must have read exactly that one. A later end record whose
    // directory does not parse is junk after the archive.
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, kEocdSize + kMaxComment);
    const std::uint64_t tailStart = fileSize - tailSize;
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
    if (!archive.readAt(tailStart, tail.data(), tail.size())) throw damaged();
    std::optional<std::vector<Entry>> entries;
    std::optional<Directory> dir;
    for (std::size_t p = tail.size() - kEocdSize + 1; p-- > 0 && !entries;) {
        if (le32(tail.data() + p) != kEocdSig) continue;
        bool parses = false;
        for (const Directory& candidate :
             directoriesAt(archive, fileSize, tailStart + p, tail.data() + p, damaged)) {
            DirectoryMatch match =
                readDirectory(archive, candidate, za, static_cast<std::uint64_t>(count));
            if (match.entries) {
                entries = std::move(match.entries);
                dir = candidate;
                break;
            }
            parses = parses || match.parses;
        }
        if (!entries && parses) throw damaged();
    }
    if (!entries) throw damaged();

    // The local headers are visited in the order they lie in the file, and read through a window
    // that covers many neighbouring headers at once: on an archive of small entries one read per
    // header would be most of the time spent here.
    std::vector<std::uint32_t> order(entries->size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return (*entries)[a].localOffset < (*entries)[b].localOffset;
    });
    HeaderWindow window(archive, fileSize);
    std::vector<std::uint64_t> dataOffsets(entries->size(), kNoLocalHeader);
    if (flags) flags->assign(entries->size(), 0);
    if (spans) spans->assign(entries->size(), Span{0, 0});
    if (madeBy) {
        madeBy->clear();
        for (const Entry& e : *entries) madeBy->push_back(e.madeBy);
    }
    std::uint64_t lastEnd = 0;  // where the span before the one at hand ends
    bool directoryPassed = false;
    auto follow = [&](std::uint64_t begin, std::uint64_t end) {
        if (lastEnd > begin) throw damaged();
        lastEnd = end;
    };
    for (std::uint32_t i : order) {
        const Entry& e = (*entries)[i];
        // The directory is one more span; it takes its place among the entries' by its offset.
        if (!directoryPassed && dir->offset <= e.localOffset) {
            follow(dir->offset, dir->offset + dir->size);
            directoryPassed = true;
        }
        std::uint64_t header = kLocalSize;
        const unsigned char* lh = window.header(e.localOffset);
        if (lh && le32(lh) == kLocalSig) {
            header += static_cast<std::uint64_t>(le16(lh + 26)) + le16(lh + 28);
            dataOffsets[i] = e.localOffset + header;  // cannot overflow: at most 2^64 - 1 - 2^17
            if (flags) (*flags)[i] = le16(lh + 6);
        }
        std::uint64_t end = 0;
        if (__builtin_add_overflow(e.localOffset, header, &end) ||
            __builtin_add_overflow(end, e.compSize, &end))
            throw damaged();
        // Data said to lie past the end of the file is damage too; libzip would only find out
        // when it seeks there, and report it as a misuse of its own interface.
        if (end > fileSize) throw damaged();
        follow(e.localOffset, end);
        if (spans) (*spans)[i] = Span{e.localOffset, end};
    }
    if (!directoryPassed) follow(dir->offset, dir->offset + dir->size);
    return dataOffsets;
}

}  // namespace zipkit
