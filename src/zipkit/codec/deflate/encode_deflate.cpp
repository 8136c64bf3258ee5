// The Deflate encoder, on libdeflate for data whole and in pieces alike: it compresses about
// three times faster than zlib at the same size. libdeflate can neither be primed with the data
// before a piece nor flush, so each piece is a stream of its own that deflate_join.h opens at
// its end; without the 32 KiB before them, pieces of a few MiB lose well under 1 % (the table in
// docs/performance.md, "Large files in pieces"). Codec state is kept per thread, so calls from
// the pool never contend.
#include <libdeflate.h>

#include <array>
#include <memory>

#include "zipkit/codec/deflate/deflate_join.h"
#include "zipkit/codec/deflate/deflate_kind.h"
#include "zipkit/codec/method_encoder.h"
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

int clampLevel(int level) { return level < 1 ? 1 : (level > 9 ? 9 : level); }

// The libdeflate level that writes `level` (1..9) for this data. The default level promises
// about Info-ZIP's size: on text libdeflate 6 is within 0.1 % of it (Debian's headers) and level
// 5 already 1.3 % over, while on binary data (libraries, executables) libdeflate 6 is 1.1 to
// 1.4 % under it and level 5 still 0.5 to 0.9 % under, for 11 to 12 % less compression time
// (docs/performance.md, "Levels by kind of data"). Other levels were not measured against their
// Info-ZIP counterparts and stay as asked.
int libdeflateLevel(int level, const unsigned char* data, std::size_t size) {
    const int clamped = clampLevel(level);
    if (clamped == 6 && guessDataKind(data, size) == DataKind::binary) return 5;
    return clamped;
}

class DeflateEncoder : public MethodEncoder {
  public:
    bool encodeWhole(int level, const unsigned char* data, std::size_t size, std::size_t limit,
                     std::vector<unsigned char>& out) const override {
        if (limit == 0) return false;
        out.resize(limit);
        const std::size_t packed = libdeflate_deflate_compress(
            compressorFor(libdeflateLevel(level, data, size)), data, size, out.data(), out.size());
        out.resize(packed);
        return packed > 0;
    }

    void encodePiece(int level, const unsigned char* data, std::size_t size, bool last,
                     std::vector<unsigned char>& out) const override {
        libdeflate_compressor* c = compressorFor(libdeflateLevel(level, data, size));
        const std::size_t start = out.size();
        out.resize(start + libdeflate_deflate_compress_bound(c, size));
        const std::size_t packed =
            libdeflate_deflate_compress(c, data, size, out.data() + start, out.size() - start);
        out.resize(start + packed);
        if (packed > 0 && (last || openStreamEnd(out, start))) return;
        // The bound makes both failures impossible; were one to happen all the same, the piece
        // is kept as it is rather than lost.
        out.resize(start);
        appendStoredBlocks(data, size, last, out);
    }
};

}  // namespace

const MethodEncoder& deflateEncoder() {
    static const DeflateEncoder encoder;
    return encoder;
}

}  // namespace zipkit
