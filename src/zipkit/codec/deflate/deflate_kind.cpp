#include "zipkit/codec/deflate/deflate_kind.h"

#include <algorithm>
#include <cstring>

namespace zipkit {

DataKind guessDataKind(const unsigned char* data, std::size_t size) {
    const std::size_t look = std::min<std::size_t>(size, 4096);
    // An empty file may come with no buffer at all, which memchr must never be handed.
    if (look == 0) return DataKind::text;
    return std::memchr(data, 0, look) ? DataKind::binary : DataKind::text;
}

}  // namespace zipkit
