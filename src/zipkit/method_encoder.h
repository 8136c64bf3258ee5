// The codec layer's writing side: one encoder per compression method the kit writes, behind one
// interface, and the table that says which methods those are. Adding a written method is one new
// file and one row; every written method must also be read (method_decoder.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zipkit {

// Encodes an entry's data, whole or as pieces of one stream. Holds no state of its own: every
// call may come from any thread.
class MethodEncoder {
  public:
    virtual ~MethodEncoder() = default;

    // Encodes all `size` bytes of `data` at `level` (1..9) into `out` (resized to fit) in at most
    // `limit` bytes. False, `out` unspecified, when it does not fit: a writer that stores what
    // does not shrink asks for `size - 1`.
    virtual bool encodeWhole(int level, const unsigned char* data, std::size_t size,
                             std::size_t limit, std::vector<unsigned char>& out) const = 0;

    // Encodes one piece of an entry cut into pieces encoded apart, so several threads share a
    // large file: `dict` is the up to kDictionaryLimit bytes of data just before the piece (none
    // for the first), and the `last` piece ends the stream. Appended to `out` in order, the
    // pieces decode as the entry's data. Throws CZipException when the codec fails.
    virtual void encodePiece(int level, const unsigned char* dict, std::size_t dictSize,
                             const unsigned char* data, std::size_t size, bool last,
                             std::vector<unsigned char>& out) const = 0;
};

// The most a piece is primed with: Deflate's window, the largest any written method uses.
inline constexpr std::size_t kDictionaryLimit = 32768;

bool methodWritten(std::uint16_t method);
// `method` must be written.
const MethodEncoder& methodEncoder(std::uint16_t method);

// One encoder per method, each in its codec's own file.
const MethodEncoder& storedEncoder();
const MethodEncoder& deflateEncoder();

}  // namespace zipkit
