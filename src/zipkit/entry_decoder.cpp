#include "entry_decoder.h"

#include "deflate64_decoder.h"

#include "zipkit/exceptions.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace zipkit {

EntryDecoder::EntryDecoder(std::uint16_t method, std::string entryName) : m_method(method), m_name(std::move(entryName))
{
    if (m_method == 8) {
        m_inflate = std::make_unique<inflate_state>();
        isal_inflate_init(m_inflate.get());
        m_inflate->crc_flag = ISAL_DEFLATE;
    } else if (m_method == 9) {
        m_deflate64 = std::make_unique<Deflate64Decoder>(m_name);
    } else if (m_method == 12) {
        const int rc = BZ2_bzDecompressInit(&m_bz, 0, 0);
        if (rc == BZ_MEM_ERROR) throw CMemoryException();
        if (rc != BZ_OK) throw CZipException(CZipException::Bzip2ErrorCode(rc), m_name, 0);
    }
}

EntryDecoder::~EntryDecoder()
{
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

    if (m_method == 9) {
        Deflate64Decoder& d = *m_deflate64;
        d.setInput(m_in, m_inLeft);
        if (m_inputEnded) d.setInputEnd();
        const std::size_t produced = d.decode(out, capacity);
        m_in += m_inLeft - d.inputLeft();
        m_inLeft = d.inputLeft();
        if (d.finished()) {
            m_finished = true;
        } else if (produced == 0 && m_inLeft == 0 && m_inputEnded) {
            throw CZipException(CZipException::dataError, m_name, 0);
        }
        return produced;
    }

    if (m_method == 8) {
        // ISA-L keeps some input of its own, so it is asked for output even once the stored
        // bytes are all given; only when it then makes none has the stream been cut short.
        inflate_state& st = *m_inflate;
        st.next_in = const_cast<unsigned char*>(m_in);
        st.avail_in = static_cast<std::uint32_t>(std::min<std::size_t>(m_inLeft, UINT32_MAX));
        st.next_out = out;
        st.avail_out = static_cast<std::uint32_t>(capacity);
        const std::uint32_t before = st.avail_in;
        const int rc = isal_inflate(&st);
        m_in += before - st.avail_in;
        m_inLeft -= before - st.avail_in;
        const std::size_t produced = capacity - st.avail_out;
        if (rc < 0) throw CZipException(CZipException::dataError, m_name, 0);
        if (st.block_state == ISAL_BLOCK_FINISH) {
            m_finished = true;
        } else if (produced == 0 && m_inLeft == 0 && m_inputEnded) {
            throw CZipException(CZipException::dataError, m_name, 0);
        }
        return produced;
    }

    if (m_inLeft == 0 && m_inputEnded) {
        // The stored bytes ran out before the compressed stream said it was complete.
        throw CZipException(CZipException::bzUnexpectedEof, m_name, 0);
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
