// A guess at what kind of data a buffer holds, from a look at its start, for choosing how hard
// the Deflate encoder works on it (docs/performance.md, "Levels by kind of data").
#pragma once

#include <cstddef>

namespace zipkit {

enum class DataKind { text, binary };

// Text unless the first 4 KiB hold a zero byte, which text of any 8-bit or UTF-8 encoding
// does not.
DataKind guessDataKind(const unsigned char* data, std::size_t size);

}  // namespace zipkit
