// Refuses archives whose entries share stored bytes. Several central-directory entries that point
// at the same compressed data let a few kilobytes unpack to gigabytes without any recursion, and
// libzip reads each entry where the central directory says without looking at the others.
#pragma once

#include <zip.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zipkit/format/archive_bytes.h"

namespace zipkit {

inline constexpr std::uint64_t kNoLocalHeader = ~std::uint64_t{0};

// Checks, once libzip has opened an archive for reading, that its entries share no stored bytes:
// every entry's span (its local header with name and extra field, then its compressed data) must
// end at or before the next entry's span, or the central directory, begins. Gaps are allowed: a
// prefix such as a self-extractor stub, data descriptors, padding. The central directory read is
// the one whose entries match libzip's names and compressed sizes, so the check sees what libzip
// will extract. Every span must also end within the file. A local header whose signature is wrong
// counts with its fixed 30 bytes only; its damage is reported when it is extracted.
class OverlapCheck {
  public:
    // `archive` is the view libzip opened, so the check reads the very bytes libzip reads.
    explicit OverlapCheck(const ArchiveBytes& archive) : m_archive(archive) {}

    // Throws CZipException 201 ("Damaged or not a zip file.") naming `path` when spans overlap or
    // the central directory cannot be matched with libzip's. Answers, by entry index, where each
    // entry's stored data begins (after its local header's name and extra field), or
    // kNoLocalHeader where no local header with a valid signature was found. `flags`, when given,
    // gets each of those headers' general-purpose flags (0 where there is none); `madeBy` each
    // central record's "version made by" (system and writer's version).
    // `spans`, when given, gets each entry's span as [begin, end), by index, so that the spans of
    // several windows of one directory can be checked against each other.
    // `nulNames`, when given, gets the stored names that hold a NUL, by index: libzip gives
    // those with a space in its place.
    struct Span {
        std::uint64_t begin;
        std::uint64_t end;
    };
    std::vector<std::uint64_t> run(zip_t* za, const std::string& path,
                                   std::vector<std::uint16_t>* flags = nullptr,
                                   std::vector<std::uint16_t>* madeBy = nullptr,
                                   std::vector<Span>* spans = nullptr,
                                   std::map<std::uint64_t, std::string>* nulNames = nullptr) const;

  private:
    const ArchiveBytes& m_archive;
};

}  // namespace zipkit
