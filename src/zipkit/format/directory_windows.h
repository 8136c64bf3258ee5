// The central directory of a large archive cut into windows of consecutive records, each shown to
// libzip as an archive of its own (the entries' bytes as stored, the window's records, end
// records written for them). libzip keeps a few hundred bytes for every entry of a directory it
// has open; a window at a time keeps that bound by the window, not by the archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "zipkit/format/archive_bytes.h"

namespace zipkit {

struct DirectoryWindows {
    std::uint64_t offset = 0;  // where the directory begins in the view
    std::uint64_t size = 0;
    std::uint64_t count = 0;  // records walked, the same as the end records say
    struct Start {
        std::uint64_t index;  // the window's first entry
        std::uint64_t at;     // its first record's offset within the directory
    };
    std::vector<Start> starts;  // in order; a window ends where the next begins

    std::size_t windowOf(std::uint64_t index) const;
    std::uint64_t firstOf(std::size_t window) const { return starts[window].index; }
    std::uint64_t countOf(std::size_t window) const;
    // The view libzip opens for `window`: `archive` up to the window's last record, then end
    // records that describe the window's records alone.
    ArchiveBytes viewOf(const ArchiveBytes& archive, std::size_t window) const;
};

// The windows of `perWindow` records of an archive whose end records leave no doubt: one end
// record at the very end (its comment reaching the end of the file), the Zip64 end record right
// before its locator where there is one, no second disk, counts and sizes that agree, and a
// directory of exactly that many records that ends where the end records begin; or a repaired
// view (ArchiveBytes::repair), whose end records describe the directory its repair walked.
// Nullopt for any other archive, and for one of at most `perWindow` entries: those libzip reads
// whole, with the repairs and the refusals that come with it.
// How many entries the last end record in the archive's tail counts (its Zip64 record's count
// where the classic one is saturated); 0 when there is none to read. A hint only: whether the
// archive is worth repairing before libzip reads its directory whole.
std::uint64_t declaredEntries(const ArchiveBytes& archive);

std::optional<DirectoryWindows> planDirectoryWindows(const ArchiveBytes& archive,
                                                     std::size_t perWindow);

}  // namespace zipkit
