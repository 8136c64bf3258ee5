// Deflate streamed through ISA-L's inflate, about twice zlib's speed here (docs/performance.md).
// Entries small enough to be read whole take libdeflate's path in the extractor instead.
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>

#include "method_decoder.h"
#include "zipkit/exceptions.h"

namespace zipkit {

namespace {

class DeflateDecoder final : public MethodDecoder {
  public:
    explicit DeflateDecoder(std::string name) : m_name(std::move(name)) {
        isal_inflate_init(&m_state);
        m_state.crc_flag = ISAL_DEFLATE;
    }

    // ISA-L keeps some input of its own, so it is asked for output even once all input is given.
    DecodeStep step(const unsigned char* in, std::size_t inSize, bool, unsigned char* out,
                    std::size_t capacity) override {
        m_state.next_in = const_cast<unsigned char*>(in);
        m_state.avail_in = static_cast<std::uint32_t>(std::min<std::size_t>(inSize, UINT32_MAX));
        m_state.next_out = out;
        m_state.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(capacity, UINT32_MAX));
        const std::uint32_t inBefore = m_state.avail_in;
        const std::uint32_t outBefore = m_state.avail_out;
        if (isal_inflate(&m_state) < 0) throw CZipException(CZipException::dataError, m_name, 0);
        return {inBefore - m_state.avail_in, outBefore - m_state.avail_out,
                m_state.block_state == ISAL_BLOCK_FINISH};
    }

  private:
    std::string m_name;
    inflate_state m_state{};
};

}  // namespace

std::unique_ptr<MethodDecoder> makeDeflateDecoder(const EntryFacts& facts) {
    return std::make_unique<DeflateDecoder>(facts.name);
}

}  // namespace zipkit
