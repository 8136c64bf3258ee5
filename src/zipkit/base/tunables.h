// Every size the kit's engines are tuned by, in one place, each with why it has its value. The
// measurements behind them are in docs/performance.md ("Tunables").
#pragma once

#include <cstddef>
#include <cstdint>

namespace zipkit {

// The unit of work handed to the callback: every notification covers at most this many bytes.
// Small enough that a cancel is seen within a few milliseconds on the slowest codec (BZip2 at
// about 10 MB/s), large enough that a notification per block costs nothing measurable.
inline constexpr std::size_t kBlock = 65536;

// At most this many pool threads, whatever the core count: past it the disk, not the codec,
// limits every job we measured, and each thread holds up to two pieces' buffers.
inline constexpr unsigned kMaxThreads = 8;

// How much work an engine keeps in flight on a pool of `threads` threads. Beyond these the owner
// waits, committing what has finished meanwhile. The bounds keep memory flat and keep small the
// work that is thrown away (and, when extracting, removed again) after a failure or a stop.
//
// Extraction: one batch more than there are threads, so a thread that ends its batch finds the
// next one queued while the job's thread is still filling the one after; each queued batch is at
// most batchBytes of data, and each running one holds one of the threads' archive readers.
inline constexpr unsigned extractTasksInFlight(unsigned threads) { return threads + 1; }
// Packing, tasks: three per thread. Pieces of one large file and whole small files queue alike;
// a folder's small files are opened on the pool, but a file given by itself is opened and stated
// by the job's thread before its task is queued, so a deeper queue keeps every thread fed. A
// queued task holds no buffer (the threads' scratch buffers do), so depth costs little.
inline constexpr unsigned packTasksInFlight(unsigned threads) { return 3 * threads + 1; }
// Packing, items: every item not yet committed holds its result in memory, and those opened by
// the job's thread (large files, files given by themselves) their source open too.
// Sixteen per thread (and sixteen more for folders and links, which need no task) lets small
// files finish far ahead of a large one, while the descriptors held (144 at kMaxThreads) stay
// far below the usual limit of 1024 open files.
inline constexpr std::size_t packItemsInFlight(unsigned threads) {
    return 16 * std::size_t{threads} + 16;
}

// Packing, data: the compressed results (or, for data that does not shrink, the data read) that
// items finished ahead of their turn hold until they are written into the archive in order. It
// bounds memory when many whole files of up to wholeLimit, or the pieces of a large file, finish
// ahead of a slow one; 32 MiB keeps a few such files and dozens of pieces in flight.
inline constexpr std::size_t packBytesInFlight = std::size_t{32} << 20;

// Buffers in the ring between a large entry's decoder and its writer (Tunables::relayBlock): one
// being filled, one being written and two to absorb the jitter of either side.
inline constexpr std::size_t kRelayBlocks = 4;

struct Tunables {
    // Entries read and files written up to this size are handled whole by one thread, in one
    // libdeflate call each way; larger ones are streamed (reading) or cut into pieces (writing).
    // 8 MiB keeps a thread's buffers (in and out) near 16 MiB, so two threads stay well under the
    // memory goal, while almost every file of a typical tree takes the fast whole path.
    std::uint64_t wholeLimit = std::uint64_t{8} << 20;
    // Files above wholeLimit are compressed in pieces of this size, each a libdeflate stream of
    // its own, so two cores share one large file. A piece does not see the data before it, which
    // costs size the smaller pieces are: against one zlib stream, 4 MiB pieces are 0.5 % larger
    // on text (1 MiB: 0.8 %) and smaller on binaries ("Large files in pieces" in
    // docs/performance.md). A thread's two buffers stay at 8 MiB, and a file just above
    // wholeLimit still makes three pieces.
    std::uint64_t pieceSize = std::uint64_t{4} << 20;
    // A streamed entry's compressed data is read in reads of this size: few system calls, and
    // small beside the whole-entry buffers.
    std::size_t readSize = std::size_t{1} << 20;
    // A streamed entry above wholeLimit is decoded on its worker and summed and written on a
    // thread of its own, the data handed over in kRelayBlocks buffers of this size: large enough
    // that a hand-off per buffer costs nothing beside decoding it, small enough that the ring
    // stays a few MiB per large entry.
    std::size_t relayBlock = std::size_t{1} << 20;
    // A Deflate entry at least this large is also decoded from a block start near its middle, on
    // a thread of its own (second_half.h). Finding the start, the second decoder over the first
    // stretch and copying the half into place cost a few tens of milliseconds; at 32 MiB the
    // half saves about 0.05 s of decoding.
    std::uint64_t splitLimit = std::uint64_t{32} << 20;
    // Extraction hands entries to the pool in batches of this many bytes of data or this many
    // entries, whichever comes first: one hand-off per small file would cost more than the file.
    std::uint64_t batchBytes = std::uint64_t{1} << 20;
    std::size_t batchEntries = 64;
    // What grows with the number of entries is held in memory only up to these. An archive with
    // more entries than directoryWindow is read through libzip a window of that many central
    // records at a time (libzip keeps a few hundred bytes per entry it has open, more than
    // anything of the kit's), and the writer keeps a folder's listing and the central records
    // it writes in memory up to spillAfter bytes each, the rest in a temporary file beside the
    // archive. 16,384 entries keep libzip near 5 MiB; one window's reading costs a few
    // milliseconds, so a job that visits the entries in order pays it once per window.
    std::size_t directoryWindow = 16384;
    std::size_t spillAfter = std::size_t{1} << 20;
};

// Throws std::invalid_argument when a value is 0: every one of them divides or bounds work.
void checkTunables(const Tunables& values);

}  // namespace zipkit
