// Turns an entry's stored bytes (stored, Deflate, Deflate64 or BZip2) back into its data, block by block.
// Deflate goes through ISA-L's inflate, about twice zlib's speed here (docs/performance.md).
#pragma once

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct inflate_state;

namespace zipkit {

class Deflate64Decoder;

class EntryDecoder
{
public:
    static bool supports(std::uint16_t method) { return method == 0 || method == 8 || method == 9 || method == 12; }

    // `method` must be supported; `entryName` names the entry in the exceptions thrown.
    EntryDecoder(std::uint16_t method, std::string entryName);
    ~EntryDecoder();
    EntryDecoder(const EntryDecoder&) = delete;
    EntryDecoder& operator=(const EntryDecoder&) = delete;

    // Input: the decoder consumes what it is given before it wants more.
    bool needsInput() const { return m_inLeft == 0 && !m_finished; }
    void setInput(const unsigned char* data, std::size_t size);
    // The stored data has been given in full; a stream that has not ended by then is damaged.
    void setInputEnd() { m_inputEnded = true; }

    // Writes up to `capacity` bytes of data; 0 when it needs input or has finished.
    // Throws CZipException for damaged data (zlib and bzip2 codes, 201 for stored data cut short).
    std::size_t decode(unsigned char* out, std::size_t capacity);

    // True once the data has ended (stream end for Deflate and BZip2, all input for stored).
    bool finished() const { return m_finished; }

private:
    std::uint16_t m_method;
    std::string m_name;
    std::unique_ptr<inflate_state> m_inflate;
    std::unique_ptr<Deflate64Decoder> m_deflate64;
    bz_stream m_bz{};
    const unsigned char* m_in = nullptr;
    std::size_t m_inLeft = 0;
    bool m_inputEnded = false;
    bool m_anyInput = false;
    bool m_finished = false;
};

} // namespace zipkit
