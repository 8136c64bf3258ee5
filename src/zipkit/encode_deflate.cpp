// The Deflate encoder: libdeflate for data compressed whole (about three times faster than zlib
// at the same size), zlib for pieces, which must be primed with the data before them and end on
// a byte boundary, two things libdeflate cannot do. Codec state is kept per thread, so calls
// from the pool never contend.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include "method_encoder.h"
#include "zipkit/exceptions.h"

namespace zipkit {

namespace {

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per level and thread: allocating one costs more than compressing a small file.
libdeflate_compressor* compressorFor(int level) {
    thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorFree>, 10> cache;
    auto& slot = cache[static_cast<std::size_t>(level)];
    if (!slot) slot.reset(libdeflate_alloc_compressor(level));
    if (!slot) throw CMemoryException();
    return slot.get();
}

// zlib's stream per thread and level, reset between pieces rather than set up again.
class PieceStream {
  public:
    explicit PieceStream(int level) : m_level(level) {
        if (deflateInit2(&m_z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw CMemoryException();
    }
    ~PieceStream() { deflateEnd(&m_z); }
    PieceStream(const PieceStream&) = delete;
    PieceStream& operator=(const PieceStream&) = delete;
    z_stream& get() {
        deflateReset(&m_z);
        return m_z;
    }
    int level() const { return m_level; }

  private:
    z_stream m_z{};
    int m_level;
};

z_stream& streamFor(int level) {
    thread_local std::array<std::unique_ptr<PieceStream>, 10> cache;
    auto& slot = cache[static_cast<std::size_t>(level)];
    if (!slot) slot = std::make_unique<PieceStream>(level);
    return slot->get();
}

int clampLevel(int level) { return level < 1 ? 1 : (level > 9 ? 9 : level); }

class DeflateEncoder : public MethodEncoder {
  public:
    bool encodeWhole(int level, const unsigned char* data, std::size_t size, std::size_t limit,
                     std::vector<unsigned char>& out) const override {
        if (limit == 0) return false;
        out.resize(limit);
        const std::size_t packed = libdeflate_deflate_compress(compressorFor(clampLevel(level)),
                                                               data, size, out.data(), out.size());
        out.resize(packed);
        return packed > 0;
    }

    void encodePiece(int level, const unsigned char* dict, std::size_t dictSize,
                     const unsigned char* data, std::size_t size, bool last,
                     std::vector<unsigned char>& out) const override {
        // A sync flush ends a piece on a byte boundary, so the next piece's output can follow
        // it directly.
        z_stream& z = streamFor(clampLevel(level));
        if (dictSize > 0) {
            if (deflateSetDictionary(&z, dict, static_cast<uInt>(dictSize)) != Z_OK)
                throw CZipException(CZipException::streamError, {}, 0);
        }
        const std::size_t start = out.size();
        out.resize(start + deflateBound(&z, static_cast<uLong>(size)) + 16);
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(size);
        z.next_out = out.data() + start;
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - start, UINT_MAX));
        const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (rc != (last ? Z_STREAM_END : Z_OK))
            throw CZipException(CZipException::ZlibErrorCode(rc), {}, 0);
        out.resize(out.size() - z.avail_out);
    }
};

}  // namespace

const MethodEncoder& deflateEncoder() {
    static const DeflateEncoder encoder;
    return encoder;
}

}  // namespace zipkit
