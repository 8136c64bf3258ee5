// The bytes of an archive as every reader of the kit sees them (libzip, the overlap check, the
// extraction workers): the file itself or, for an archive that other tools open although its end
// records are sloppy, a repaired view of it.
//
// What the repair mends, as the common extractors do: data before the first entry whose length
// the writer did not add to the offsets (a self-extractor stub, a prefixed file), a central
// directory size that does not match the records, an entry count short of the records there, an
// archive comment cut short, junk after the end record, padding after a central record's last
// extra field. The view is the entries and the central directory as stored, at offsets moved
// back by the prefix's length (the directory copied without the padding, when it has any),
// followed by end records written anew. Nothing else is guessed: a directory that does not parse
// where the end record says stays damage, and every entry's data is still checked.
//
// libzip guesses among the end records it finds in an archive's tail; every other reader takes
// the last one. A view that libzip reads is shown with one end record only wherever the tail
// holds more (see zip_records.h, appendSealedEndRecords): the repaired view, and each window of
// a directory read in windows.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "zipkit/format/zip_format.h"

namespace zipkit {

class ArchiveBytes {
  public:
    // `fd` is read with pread only and must stay open as long as this object and the sources it
    // made are in use. Safe to read from several threads at once.
    explicit ArchiveBytes(int fd);

    std::uint64_t size() const;
    // Reads `size` bytes at `offset` of the view; false when they are not all there or the read
    // failed (errno tells which).
    bool readAt(std::uint64_t offset, unsigned char* out, std::size_t size) const;
    // Reads up to `size` bytes; the count read (0 at the end), or -1 with errno.
    long long read(std::uint64_t offset, unsigned char* out, std::size_t size) const;

    // Builds the repaired view from the last end record whose directory parses; false (and
    // nothing changed) when there is none, or when that end record and its Zip64 record describe
    // different directories.
    bool repair();
    bool repaired() const { return m_repair != nullptr; }
    // The directory the repaired view's end records describe, in the view's offsets.
    std::optional<format::DirectoryLocation> repairedDirectory() const;

    // Whether the tail that libzip searches for end records holds more than one end record's
    // signature: libzip may then read another directory than the last end record's.
    bool tailHoldsSeveralEnds() const;

    // Whether a central record follows the directory where the end record says it ends: an end
    // record that counts (and sizes) fewer entries than were written. repair() then reads them
    // all. Reads the archive's tail and four bytes; false once repaired.
    bool directoryRunsOn() const;

    // Whether the archive's central directory is encrypted (flag bit 13, masked values, in its
    // first local header): its entries cannot even be listed without the password.
    bool centralDirectoryEncrypted() const;

    // A libzip source over this view, with a read position of its own; it holds a reference to
    // this object's state, so the object itself may go first.
    zip_source_t* makeSource(zip_error_t* error) const;

    // This view cut at `at` (which is at most size()) and followed by sealed end records for a
    // directory of `count` records, `size` bytes long at `offset`: how a window of the central
    // directory is shown to libzip, its records followed by end records of their own.
    ArchiveBytes sealedAt(std::uint64_t at, std::uint64_t count, std::uint64_t size,
                          std::uint64_t offset) const;

    struct Repair {
        std::uint64_t shift = 0;          // view offset + shift = file offset, below `stored`
        std::uint64_t stored = 0;         // bytes of the view taken from the file
        std::vector<unsigned char> end;   // the end records written anew
        format::DirectoryLocation dir{};  // what they describe
    };

    struct Cut {
        std::uint64_t at = 0;
        std::vector<unsigned char> end;
    };

  private:
    long long readUncut(std::uint64_t offset, unsigned char* out, std::size_t size) const;

    int m_fd;
    std::uint64_t m_fileSize = 0;
    std::shared_ptr<const Repair> m_repair;
    std::shared_ptr<const Cut> m_cut;
};

}  // namespace zipkit
