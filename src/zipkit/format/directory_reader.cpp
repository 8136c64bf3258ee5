/*
 * Serves spans of a central directory from one buffer, refilled by a read whenever the span asked
 * for is not wholly in it.
 */
#include "zipkit/format/directory_reader.h"

#include <algorithm>

#include "zipkit/format/zip_format.h"

namespace zipkit {

const unsigned char* DirectoryReader::at(std::uint64_t pos, std::size_t n) {
    if (pos > m_size || n > m_size - pos) return nullptr;
    if (pos >= m_at && pos - m_at <= m_buf.size() && n <= m_buf.size() - (pos - m_at))
        return m_buf.data() + (pos - m_at);
    const auto want = static_cast<std::size_t>(
        std::max<std::uint64_t>(n, std::min<std::uint64_t>(kChunk, m_size - pos)));
    m_buf.resize(want);
    m_at = pos;
    if (!m_archive.readAt(m_offset + pos, m_buf.data(), want)) {
        // Left filled after a failed read, the buffer would pass for cached bytes on the next
        // call.
        m_buf.clear();
        return nullptr;
    }
    return m_buf.data();
}

const unsigned char* DirectoryReader::record(std::uint64_t pos, std::size_t& total) {
    const unsigned char* h = at(pos, format::kCentralSize);
    if (!h || format::le32(h) != format::kCentralSig) return nullptr;
    total = format::CentralRecord{h}.totalSize();
    // This may refill the buffer, so h is not used after it.
    return at(pos, total);
}

}  // namespace zipkit
