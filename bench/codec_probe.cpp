// codec_probe FILE [CHUNK_KIB]
//
// Measures, on one core, the codecs the archive kit can choose from on the first 64 MiB of FILE:
// Deflate compression as one stream, as chunks primed with the previous 32 KiB, and as
// independent libdeflate pieces (the kit's parallel single-file path), inflate, and CRC-32. Prints
// MB/s of input and output sizes, so the choice of codec in src/zipkit can be checked on this
// machine's data.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
constexpr std::size_t kWindow = 32768;

double seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char* what, std::size_t in, double s, std::size_t out = 0) {
    std::printf("%-44s %8.1f MB/s", what, static_cast<double>(in) / s / 1e6);
    if (out)
        std::printf("  %12zu bytes (%.4f)", out,
                    static_cast<double>(out) / static_cast<double>(in));
    std::printf("\n");
}

Bytes zlibChunked(const Bytes& data, std::size_t chunk, int level) {
    Bytes out;
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        const std::size_t n = std::min(chunk, data.size() - at);
        const bool last = at + n == data.size();
        z_stream z{};
        deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        if (at > 0) {
            const std::size_t dict = std::min(at, kWindow);
            deflateSetDictionary(&z, data.data() + at - dict, static_cast<uInt>(dict));
        }
        Bytes buf(deflateBound(&z, n) + 16);
        z.next_in = const_cast<Bytef*>(data.data() + at);
        z.avail_in = static_cast<uInt>(n);
        z.next_out = buf.data();
        z.avail_out = static_cast<uInt>(buf.size());
        deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        out.insert(out.end(), buf.data(), buf.data() + (buf.size() - z.avail_out));
        deflateEnd(&z);
    }
    return out;
}

Bytes isalChunked(const Bytes& data, std::size_t chunk, int level) {
    Bytes out;
    const std::size_t levelBuf[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT,
                                    ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
    Bytes lb(levelBuf[level]);
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        const std::size_t n = std::min(chunk, data.size() - at);
        const bool last = at + n == data.size();
        isal_zstream s;
        isal_deflate_init(&s);
        s.level = static_cast<uint32_t>(level);
        s.level_buf = lb.data();
        s.level_buf_size = static_cast<uint32_t>(lb.size());
        if (at > 0) {
            const std::size_t dict = std::min(at, kWindow);
            isal_deflate_set_dict(&s, const_cast<uint8_t*>(data.data() + at - dict),
                                  static_cast<uint32_t>(dict));
        }
        Bytes buf(n + n / 8 + 1024);
        s.next_in = const_cast<uint8_t*>(data.data() + at);
        s.avail_in = static_cast<uint32_t>(n);
        s.next_out = buf.data();
        s.avail_out = static_cast<uint32_t>(buf.size());
        s.flush = last ? NO_FLUSH : SYNC_FLUSH;
        s.end_of_stream = last ? 1 : 0;
        isal_deflate(&s);
        out.insert(out.end(), buf.data(), buf.data() + (buf.size() - s.avail_out));
    }
    return out;
}

std::size_t libdeflateChunked(const Bytes& data, std::size_t chunk, int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    Bytes buf(chunk + chunk / 8 + 1024);
    std::size_t total = 0;
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        const std::size_t n = std::min(chunk, data.size() - at);
        total += libdeflate_deflate_compress(c, data.data() + at, n, buf.data(), buf.size());
    }
    libdeflate_free_compressor(c);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: codec_probe FILE [CHUNK_KIB]\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), {});
    if (data.size() > (64u << 20)) data.resize(64u << 20);
    const std::size_t chunk = (argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024) * 1024;
    std::printf("%zu bytes, chunks of %zu KiB\n", data.size(), chunk / 1024);

    // Sizes are taken after the timed call: argument evaluation order is unspecified.
    Bytes zwhole;
    double s = seconds([&] { zwhole = zlibChunked(data, data.size(), 6); });
    report("zlib 6, one stream", data.size(), s, zwhole.size());
    Bytes zchunk;
    s = seconds([&] { zchunk = zlibChunked(data, chunk, 6); });
    report("zlib 6, chunks with dictionary + sync flush", data.size(), s, zchunk.size());
    for (int level : {1, 2, 3}) {
        Bytes ichunk;
        char label[64];
        std::snprintf(label, sizeof label, "ISA-L %d, chunks with dictionary", level);
        s = seconds([&] { ichunk = isalChunked(data, chunk, level); });
        report(label, data.size(), s, ichunk.size());
    }
    // The kit's piece path: libdeflate streams compressed apart (the walk that joins them is
    // measured apart, see docs/performance.md "Large files in pieces").
    std::size_t ld = 0;
    for (int level : {5, 6, 7}) {
        for (std::size_t mib : {1u, 2u, 4u}) {
            char label[64];
            std::snprintf(label, sizeof label, "libdeflate %d, independent %zu MiB pieces", level,
                          mib);
            s = seconds([&] { ld = libdeflateChunked(data, mib << 20, level); });
            report(label, data.size(), s, ld);
        }
    }

    Bytes back(data.size());
    report("inflate zlib", data.size(), seconds([&] {
               z_stream z{};
               inflateInit2(&z, -MAX_WBITS);
               z.next_in = zchunk.data();
               z.avail_in = static_cast<uInt>(zchunk.size());
               z.next_out = back.data();
               z.avail_out = static_cast<uInt>(back.size());
               inflate(&z, Z_FINISH);
               inflateEnd(&z);
           }));
    if (back != data) std::puts("  zlib inflate MISMATCH");
    report("inflate libdeflate (whole buffer)", data.size(), seconds([&] {
               libdeflate_decompressor* d = libdeflate_alloc_decompressor();
               libdeflate_deflate_decompress(d, zchunk.data(), zchunk.size(), back.data(),
                                             back.size(), nullptr);
               libdeflate_free_decompressor(d);
           }));
    report("inflate ISA-L (streaming, 64 KiB out)", data.size(), seconds([&] {
               inflate_state st;
               isal_inflate_init(&st);
               st.next_in = zchunk.data();
               st.avail_in = static_cast<uint32_t>(zchunk.size());
               std::size_t done = 0;
               while (done < back.size()) {
                   st.next_out = back.data() + done;
                   st.avail_out =
                       static_cast<uint32_t>(std::min<std::size_t>(65536, back.size() - done));
                   const uint32_t before = st.avail_out;
                   if (isal_inflate(&st) != ISAL_DECOMP_OK) break;
                   done += before - st.avail_out;
                   if (before == st.avail_out) break;
               }
           }));
    if (back != data) std::puts("  ISA-L inflate MISMATCH");

    volatile unsigned long sink = 0;
    report("crc32 zlib", data.size(),
           seconds([&] { sink = crc32_z(0, data.data(), data.size()); }));
    report("crc32 libdeflate", data.size(),
           seconds([&] { sink = libdeflate_crc32(0, data.data(), data.size()); }));
    report("crc32 ISA-L", data.size(),
           seconds([&] { sink = crc32_gzip_refl(0, data.data(), data.size()); }));
    (void)sink;
    return 0;
}
