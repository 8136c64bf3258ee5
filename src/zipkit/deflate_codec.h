// The Deflate and CRC-32 routines the kit's writers and readers share. Every function may be
// called from any thread; each keeps its codec state per thread, so calls never contend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zipkit {

// CRC-32 as ZIP uses it, continuing from `crc` (0 to start).
std::uint32_t crc32Of(std::uint32_t crc, const unsigned char* data, std::size_t size);
// The CRC-32 of A followed by B, from the CRC of A, the CRC of B and B's length.
std::uint32_t crc32Join(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t sizeB);

// Compresses `data` as one raw Deflate stream at `level` (1..9) into `out` (resized to fit).
// Answers false, leaving `out` unspecified, when the result would not be smaller than `data`.
bool deflateWhole(int level, const unsigned char* data, std::size_t size, std::vector<unsigned char>& out);

// Compresses one piece of a raw Deflate stream that is cut into pieces compressed apart: the
// piece is primed with `dict` (the up to 32 KiB of data just before it, none for the first),
// and ends on a byte boundary (a sync flush) so the next piece's output can follow it directly;
// the `last` piece ends the stream. Concatenated in order, the pieces form one valid stream.
// Appends to `out`.
void deflatePiece(int level, const unsigned char* dict, std::size_t dictSize, const unsigned char* data,
                  std::size_t size, bool last, std::vector<unsigned char>& out);

// The largest dictionary Deflate can use.
constexpr std::size_t kDeflateWindow = 32768;

} // namespace zipkit
