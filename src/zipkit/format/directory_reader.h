// A central directory walked record by record, read in pieces of at most 256 KiB (or one record,
// when larger): walking the directory of a large archive holds no copy of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zipkit/format/archive_bytes.h"

namespace zipkit {

class DirectoryReader {
  public:
    // The directory of `size` bytes at `offset` of `archive`, which must outlive the reader.
    DirectoryReader(const ArchiveBytes& archive, std::uint64_t offset, std::uint64_t size)
        : m_archive(archive), m_offset(offset), m_size(size) {}

    // The `n` bytes at `pos` within the directory, or null when they are not all in it (or
    // cannot be read). Valid until the next call.
    const unsigned char* at(std::uint64_t pos, std::size_t n);
    // The whole central record at `pos` (its signature checked) and its length in `total`; null
    // when there is none there that lies whole within the directory.
    const unsigned char* record(std::uint64_t pos, std::size_t& total);

  private:
    static constexpr std::size_t kChunk = 256 * 1024;
    const ArchiveBytes& m_archive;
    const std::uint64_t m_offset;
    const std::uint64_t m_size;
    std::uint64_t m_at = 0;
    std::vector<unsigned char> m_buf;
};

}  // namespace zipkit
