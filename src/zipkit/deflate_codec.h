// The Deflate encoder of method_encoder.h as two plain functions, for the callers that write
// only Deflate. Every function may be called from any thread; each keeps its codec state per
// thread, so calls never contend. CRC-32 comes along: whoever compresses an entry also sums it.
#pragma once

#include "crc32.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zipkit {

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
