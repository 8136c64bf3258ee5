/*
 * Plans how a large central directory is cut into runs of records, and builds the view of each
 * run. planDirectoryWindows takes the directory's place from a repaired view or from strictly
 * checked end records, then walks the records once, noting where windows start. The lookups rely
 * on those starts, with the directory's totals closing the last window. declaredEntries shares the
 * search for the last end record but skips the strict checks.
 */
#include "zipkit/format/directory_windows.h"

#include <algorithm>

#include "zipkit/format/directory_reader.h"
#include "zipkit/format/zip_format.h"

namespace zipkit {

using namespace format;

// Picks the last window starting at or before index: with starts 0, 1000 and 2000, index 1000 has
// 2000 as the first start beyond it, at position 2, so the result is 1. starts must not be empty,
// and an index past the last entry still yields the last window.
std::size_t DirectoryWindows::windowOf(std::uint64_t index) const {
    const auto after =
        std::upper_bound(starts.begin(), starts.end(), index,
                         [](std::uint64_t i, const Start& s) { return i < s.index; });
    return static_cast<std::size_t>(after - starts.begin()) - 1;
}

std::uint64_t DirectoryWindows::countOf(std::size_t window) const {
    const std::uint64_t next = window + 1 < starts.size() ? starts[window + 1].index : count;
    return next - starts[window].index;
}

ArchiveBytes DirectoryWindows::viewOf(const ArchiveBytes& archive, std::size_t window) const {
    const std::uint64_t begin = starts[window].at;
    const std::uint64_t end = window + 1 < starts.size() ? starts[window + 1].at : size;
    // Earlier windows' records stay in the view as bytes ahead of its directory, so nothing moves
    // and the entries' stored offsets still hold.
    return archive.sealedAt(offset + end, countOf(window), end - begin, offset + begin);
}

namespace {

// The archive's tail (the last end record and the longest comment) and where in it the last end
// record's signature stands, as every reader but libzip takes it.
struct LastEnd {
    std::vector<unsigned char> tail;
    std::uint64_t tailStart = 0;
    std::size_t at = 0;

    const unsigned char* record() const { return tail.data() + at; }
    std::uint64_t position() const { return tailStart + at; }
};

std::optional<LastEnd> lastEnd(const ArchiveBytes& archive) {
    const std::uint64_t fileSize = archive.size();
    if (fileSize < kEocdSize) return std::nullopt;
    LastEnd end;
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, kEocdSize + kMaxComment);
    end.tailStart = fileSize - tailSize;
    end.tail.resize(static_cast<std::size_t>(tailSize));
    if (!archive.readAt(end.tailStart, end.tail.data(), end.tail.size())) return std::nullopt;
    // p starts one past the last place a whole record fits and is lowered before use, so position
    // 0 is tried too and the unsigned counter does not wrap within the loop.
    for (std::size_t p = end.tail.size() - kEocdSize + 1; p-- > 0;) {
        if (le32(end.tail.data() + p) != kEocdSig) continue;
        end.at = p;
        return end;
    }
    return std::nullopt;
}

// The directory the last end record describes when it leaves no doubt (see the header).
std::optional<DirectoryLocation> undoubtedDirectory(const ArchiveBytes& archive) {
    const std::optional<LastEnd> end = lastEnd(archive);
    if (!end) return std::nullopt;
    // It must reach the end of the file.
    const unsigned char* e = end->record();
    if (end->at + kEocdSize + le16(e + 20) != end->tail.size()) return std::nullopt;
    if (le16(e + 4) != 0 || le16(e + 6) != 0 || le16(e + 8) != le16(e + 10)) return std::nullopt;
    const std::uint64_t eocdPos = end->position();
    DirectoryLocation dir = directoryOfEnd(e);
    // Where the directory has to end: at the classic record, or at the Zip64 record once a locator
    // is found.
    std::uint64_t dirEnd = eocdPos;
    if (eocdPos >= kZip64LocatorSize + kZip64EocdSize) {
        unsigned char loc[kZip64LocatorSize];
        if (!archive.readAt(eocdPos - kZip64LocatorSize, loc, sizeof loc)) return std::nullopt;
        if (le32(loc) == kZip64LocatorSig) {
            const std::uint64_t recPos = eocdPos - kZip64LocatorSize - kZip64EocdSize;
            unsigned char rec[kZip64EocdSize];
            if (zip64EndOffset(loc) != recPos || le32(loc + 4) != 0 || le32(loc + 16) != 1 ||
                !archive.readAt(recPos, rec, sizeof rec) || le32(rec) != kZip64EocdSig ||
                le64(rec + 4) != kZip64EocdSize - 12 || le32(rec + 16) != 0 ||
                le32(rec + 20) != 0 || le64(rec + 24) != le64(rec + 32))
                return std::nullopt;
            const DirectoryLocation wide = directoryOfZip64End(rec);
            if (!endRecordsAgree(dir, wide)) return std::nullopt;
            dir = wide;
            dirEnd = recPos;
        }
    }
    // The offset is compared first so that the subtraction cannot wrap.
    if (dir.offset > dirEnd || dir.size != dirEnd - dir.offset) return std::nullopt;
    return dir;
}

}  // namespace

std::uint64_t declaredEntries(const ArchiveBytes& archive) {
    const std::optional<LastEnd> end = lastEnd(archive);
    if (!end) return 0;
    const DirectoryLocation dir = directoryOfEnd(end->record());
    const std::uint64_t eocdPos = end->position();
    unsigned char loc[kZip64LocatorSize];
    unsigned char rec[kZip64EocdSize];
    if (dir.count == 0xFFFF && eocdPos >= kZip64LocatorSize &&
        archive.readAt(eocdPos - kZip64LocatorSize, loc, sizeof loc) &&
        le32(loc) == kZip64LocatorSig && archive.readAt(zip64EndOffset(loc), rec, sizeof rec) &&
        le32(rec) == kZip64EocdSig)
        return directoryOfZip64End(rec).count;
    // A saturated count whose Zip64 record cannot be read comes back as 65535.
    return dir.count;
}

std::optional<DirectoryWindows> planDirectoryWindows(const ArchiveBytes& archive,
                                                     std::size_t perWindow) {
    // A repaired view's end records were written for the directory it walked: they leave no
    // doubt, though libzip's alone are set apart from the records by a gap.
    const std::optional<DirectoryLocation> found =
        archive.repaired() ? archive.repairedDirectory() : undoubtedDirectory(archive);
    if (!found) return std::nullopt;
    const DirectoryLocation dir = *found;
    // The division bounds the count before the walk: with 46-byte fixed parts, 460 bytes hold at
    // most 10 records. perWindow must not be 0, since it divides below.
    if (dir.count <= perWindow || dir.count > dir.size / kCentralSize) return std::nullopt;

    DirectoryWindows windows;
    windows.offset = dir.offset;
    windows.size = dir.size;
    windows.count = dir.count;
    // Each record must lie whole within the directory.
    DirectoryReader reader(archive, dir.offset, dir.size);
    std::uint64_t pos = 0;
    for (std::uint64_t i = 0; i < dir.count; ++i) {
        std::size_t total = 0;
        if (!reader.record(pos, total)) return std::nullopt;
        // With 2500 records and 1000 per window, starts fall at 0, 1000 and 2000, and the last
        // window holds 500.
        if (i % perWindow == 0) windows.starts.push_back({i, pos});
        pos += total;
    }
    // Bytes left over mean the count and the size disagree.
    if (pos != dir.size) return std::nullopt;
    return windows;
}

}  // namespace zipkit
