#include "zipkit/base/crc32.h"

#include <isa-l/crc.h>
#include <zlib.h>

namespace zipkit {

std::uint32_t crc32Of(std::uint32_t crc, const unsigned char* data, std::size_t size) {
    // ISA-L's folding CRC: on this machine about twice libdeflate's speed and six times zlib's,
    // on whole files and small ones alike (docs/performance.md, "Levels by kind of data"); it
    // continues from a CRC as zlib's does.
    return size == 0 ? crc : crc32_gzip_refl(crc, data, size);
}

std::uint32_t crc32Join(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t sizeB) {
    // ISA-L has no combine; zlib's works on any CRC-32 of the same polynomial.
    return static_cast<std::uint32_t>(crc32_combine64(crcA, crcB, static_cast<z_off64_t>(sizeB)));
}

}  // namespace zipkit
