#include "entry_decoder.h"

#include "zipkit/exceptions.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace zipkit {

EntryDecoder::EntryDecoder(std::uint16_t method, std::string entryName) : m_method(method), m_name(std::move(entryName))
{
    if (m_method == 8) {
        const int rc = inflateInit2(&m_z, -MAX_WBITS);
        if (rc == Z_MEM_ERROR) throw CMemoryException();
        if (rc != Z_OK) throw CZipException(CZipException::ZlibErrorCode(rc), m_name, 0);
    } else if (m_method == 12) {
        const int rc = BZ2_bzDecompressInit(&m_bz, 0, 0);
        if (rc == BZ_MEM_ERROR) throw CMemoryException();
        if (rc != BZ_OK) throw CZipException(CZipException::Bzip2ErrorCode(rc), m_name, 0);
    }
}

EntryDecoder::~EntryDecoder()
{
    if (m_method == 8) inflateEnd(&m_z);
    if (m_method == 12) BZ2_bzDecompressEnd(&m_bz);
}

void EntryDecoder::setInput(const unsigned char* data, std::size_t size)
{
    m_in = data;
    m_inLeft = size;
    if (size != 0) m_anyInput = true;
}

std::size_t EntryDecoder::decode(unsigned char* out, std::size_t capacity)
{
    if (m_finished || capacity == 0) return 0;
    capacity = std::min<std::size_t>(capacity, UINT_MAX);

    if (m_method == 0) {
        const std::size_t n = std::min(capacity, m_inLeft);
        if (n > 0) std::memcpy(out, m_in, n);
        m_in += n;
        m_inLeft -= n;
        if (m_inLeft == 0 && m_inputEnded) m_finished = true;
        return n;
    }

    if (m_inLeft == 0 && m_inputEnded && !m_anyInput) {
        // Some writers store an empty entry as zero bytes even under a compressing method.
        m_finished = true;
        return 0;
    }
    if (m_inLeft == 0 && m_inputEnded) {
        // The stored bytes ran out before the compressed stream said it was complete.
        if (m_method == 8) throw CZipException(CZipException::dataError, m_name, 0);
        throw CZipException(CZipException::bzUnexpectedEof, m_name, 0);
    }

    if (m_method == 8) {
        m_z.next_in = const_cast<Bytef*>(m_in);
        m_z.avail_in = static_cast<uInt>(std::min<std::size_t>(m_inLeft, UINT_MAX));
        m_z.next_out = out;
        m_z.avail_out = static_cast<uInt>(capacity);
        const uInt before = m_z.avail_in;
        const int rc = inflate(&m_z, Z_NO_FLUSH);
        m_in += before - m_z.avail_in;
        m_inLeft -= before - m_z.avail_in;
        if (rc == Z_STREAM_END) {
            m_finished = true;
        } else if (rc == Z_MEM_ERROR) {
            throw CMemoryException();
        } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && m_inLeft == 0)) {
            throw CZipException(CZipException::ZlibErrorCode(rc), m_name, 0);
        }
        return capacity - m_z.avail_out;
    }

    m_bz.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(m_in));
    m_bz.avail_in = static_cast<unsigned>(std::min<std::size_t>(m_inLeft, UINT_MAX));
    m_bz.next_out = reinterpret_cast<char*>(out);
    m_bz.avail_out = static_cast<unsigned>(capacity);
    const unsigned before = m_bz.avail_in;
    const int rc = BZ2_bzDecompress(&m_bz);
    m_in += before - m_bz.avail_in;
    m_inLeft -= before - m_bz.avail_in;
    if (rc == BZ_STREAM_END) {
        m_finished = true;
    } else if (rc == BZ_MEM_ERROR) {
        throw CMemoryException();
    } else if (rc != BZ_OK) {
        throw CZipException(CZipException::Bzip2ErrorCode(rc), m_name, 0);
    }
    return capacity - m_bz.avail_out;
}

} // namespace zipkit
