#include "second_half.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "archive_bytes.h"
#include "crc32.h"
#include "deflate_midstream.h"
#include "tunables.h"

namespace zipkit {

namespace {

// The worker's bytes just before the handover point that must equal this half's.
constexpr std::uint64_t kChecked = kBlock;
// How far past the middle a block start is looked for, and how many false ones are tried.
constexpr std::size_t kSearched = std::size_t{256} << 10;
constexpr int kTries = 16;
// A stream smaller than this holds a block or two: there is no middle to enter.
constexpr std::uint64_t kLeastStored = std::uint64_t{16} << 10;
// Where the search starts, in hundredths of the stored bytes. Past the middle: the worker's side
// sums and writes its bytes on the relay's thread, this side also copies its own into place, and
// on the 300 MiB benchmark file this share left the two sides closest to ending together.
constexpr std::uint64_t kHalfStartsAt = 55;
// A half whose bytes still depend on the window this far in is given up: its copies chain back
// to the window without end, as text's common words do, each copied from the last. Machine code
// settles within a few MiB (6 MiB on the benchmark's libraries); text would keep the second
// decoder running for nothing.
constexpr std::uint64_t kSettleBound = std::uint64_t{16} << 20;

bool writeAllAt(int fd, const unsigned char* data, std::size_t size, std::uint64_t at) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool readAllAt(int fd, unsigned char* out, std::size_t size, std::uint64_t at) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Through a buffer: copy_file_range measured slower here on ext4 (0.036 s against 0.025 s for
// 128 MiB in the page cache), and the halves' offsets rarely let a file system share blocks.
bool copyRange(int from, std::uint64_t fromAt, int to, std::uint64_t toAt, std::uint64_t size,
               std::vector<unsigned char>& buf) {
    for (std::uint64_t done = 0; done < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, buf.size()));
        if (!readAllAt(from, buf.data(), n, fromAt + done) ||
            !writeAllAt(to, buf.data(), n, toAt + done))
            return false;
        done += n;
    }
    return true;
}

std::atomic<std::uint64_t> g_ended{0};
std::atomic<std::uint64_t> g_placed{0};
std::atomic<std::uint64_t> g_taken{0};

}  // namespace

void SecondHalf::markTaken() { g_taken.fetch_add(1, std::memory_order_relaxed); }
SecondHalf::Counts SecondHalf::countsSoFar() {
    return {g_ended.load(std::memory_order_relaxed), g_placed.load(std::memory_order_relaxed),
            g_taken.load(std::memory_order_relaxed)};
}

std::unique_ptr<SecondHalf> SecondHalf::start(const Entry& entry) {
    if (entry.size < tunables().splitLimit || entry.storedSize < kLeastStored) return nullptr;
    // The half is held beside the file until it is placed: room for both, so the file itself
    // never runs out of a room this took.
    struct statvfs fs {};
    if (fstatvfs(entry.file, &fs) != 0 ||
        static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < 2 * entry.size + (64u << 20))
        return nullptr;
    // An unnamed file is gone with its descriptor, whatever ends the job; file systems that
    // cannot make one (FAT, network shares) are those where this would not pay anyway.
    const int spill = openat(entry.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (spill < 0) return nullptr;
    // Half of the stored bytes, a little less: the worker's side also sums and writes its half
    // on the relay's thread, while this side writes its own.
    const std::uint64_t fromBit = entry.storedSize / 100 * kHalfStartsAt * 8;
    try {
        return std::unique_ptr<SecondHalf>(new SecondHalf(entry, spill, fromBit));
    } catch (const std::system_error&) {
        ::close(spill);
        return nullptr;
    }
}

SecondHalf::SecondHalf(const Entry& entry, int spill, std::uint64_t fromBit)
    : m_archive(entry.archive),
      m_prefetched(entry.prefetched),
      m_dataOffset(entry.dataOffset),
      m_storedSize(entry.storedSize),
      m_size(entry.size),
      m_file(entry.file),
      m_spill(spill),
      m_fromBit(fromBit),
      m_chunk(tunables().relayBlock) {
    m_thread = std::thread([this] { run(); });
}

SecondHalf::~SecondHalf() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_thread.join();
    ::close(m_spill);
}

bool SecondHalf::stopping() {
    std::lock_guard lock(m_mutex);
    return m_stop;
}

bool SecondHalf::readStored(std::uint64_t at, unsigned char* out, std::size_t size) const {
    if (m_prefetched) {
        std::memcpy(out, m_prefetched + at, size);
        return true;
    }
    return m_archive.readAt(m_dataOffset + at, out, size);
}

void SecondHalf::run() {
    Outcome outcome = Outcome::notHere;
    const std::uint64_t firstByte = m_fromBit / 8;
    std::vector<unsigned char> window(
        static_cast<std::size_t>(std::min<std::uint64_t>(kSearched, m_storedSize - firstByte)));
    if (readStored(firstByte, window.data(), window.size())) {
        std::uint64_t bit = 0;
        for (int i = 0; i < kTries && outcome == Outcome::notHere; ++i, ++bit) {
            bit = nextBlockStart(window.data(), window.size(), bit);
            if (bit == kNoBlockStart) break;
            outcome = decodeFrom(firstByte * 8 + bit);
        }
    }
    const bool placed = outcome == Outcome::done && placeRest();
    if (placed) g_placed.fetch_add(1, std::memory_order_relaxed);
    g_ended.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_placed = placed;
    }
    m_changed.notify_all();
}

// notHere when the data fails to decode before a first whole chunk: most likely a header met by
// chance, and the next candidate is tried.
SecondHalf::Outcome SecondHalf::decodeFrom(std::uint64_t bit) {
    MidstreamInflater inflater(static_cast<unsigned>(bit & 7));
    const std::size_t readSize = tunables().readSize;
    std::vector<unsigned char> in(readSize);
    std::vector<unsigned char> out(m_chunk);
    std::uint64_t storedAt = bit / 8;
    std::size_t inAt = 0;
    std::size_t inEnd = 0;
    m_length = 0;
    m_crcs.clear();
    bool finished = false;
    while (!finished) {
        std::size_t filled = 0;
        while (filled < m_chunk && !finished) {
            if (inAt == inEnd && storedAt < m_storedSize) {
                inEnd = static_cast<std::size_t>(
                    std::min<std::uint64_t>(readSize, m_storedSize - storedAt));
                if (!readStored(storedAt, in.data(), inEnd)) return Outcome::failed;
                storedAt += inEnd;
                inAt = 0;
            }
            const MidstreamInflater::Step step = inflater.step(
                in.data() + inAt, inEnd - inAt, out.data() + filled, m_chunk - filled);
            if (step.failed) return m_length == 0 ? Outcome::notHere : Outcome::failed;
            inAt += step.consumed;
            filled += step.produced;
            finished = step.finished;
            // No progress, and no more input to give: the stream is cut short.
            if (!finished && step.consumed == 0 && step.produced == 0 &&
                (inAt < inEnd || storedAt == m_storedSize))
                return Outcome::failed;
        }
        if (!writeAllAt(m_spill, out.data(), filled, m_length)) return Outcome::failed;
        m_crcs.push_back(crc32Of(0, out.data(), filled));
        m_length += filled;
        if (m_length > m_size || stopping()) return Outcome::failed;
        if (!inflater.settled() && inflater.produced() > kSettleBound) return Outcome::failed;
    }
    // The half must end where the stored bytes end, and be the stream's own past some point.
    if (inAt != inEnd || storedAt != m_storedSize || inflater.heldBits() >= 8 ||
        !inflater.settled())
        return Outcome::failed;
    m_knownFrom = inflater.knownFrom();
    return Outcome::done;
}

// Fixes the handover point and copies what follows it into the file. The point is a multiple of
// kBlock, so the notifications the entry gives are the same blocks as without this half.
bool SecondHalf::placeRest() {
    if (m_length >= m_size) return false;
    const std::uint64_t start = m_size - m_length;
    std::uint64_t handover = 0;
    {
        std::lock_guard lock(m_mutex);
        handover = std::max(start + m_knownFrom, m_reach) + kChecked;
        handover = (handover + kBlock - 1) / kBlock * kBlock;
        if (handover >= m_size) return false;
        m_start = start;
        m_handover = handover;
    }
    const std::uint64_t from = handover - start;
    std::vector<unsigned char> buf(m_chunk);
    // The rest's sum: the part of its first chunk read back, then the whole chunks after it.
    const std::size_t first = static_cast<std::size_t>(from / m_chunk);
    const std::uint64_t firstEnd = std::min<std::uint64_t>((first + 1) * m_chunk, m_length);
    const auto partial = static_cast<std::size_t>(firstEnd - from);
    if (!readAllAt(m_spill, buf.data(), partial, from)) return false;
    std::uint32_t crc = crc32Of(0, buf.data(), partial);
    for (std::size_t i = first + 1; i < m_crcs.size(); ++i)
        crc = crc32Join(crc, m_crcs[i], std::min<std::uint64_t>(m_chunk, m_length - i * m_chunk));
    m_restCrc = crc;
    // In pieces, so a stop is seen soon.
    constexpr std::uint64_t kPiece = std::uint64_t{16} << 20;
    for (std::uint64_t at = from; at < m_length; at += kPiece) {
        if (stopping()) return false;
        if (!copyRange(m_spill, at, m_file, start + at, std::min(kPiece, m_length - at), buf))
            return false;
    }
    return true;
}

std::size_t SecondHalf::allow(std::uint64_t at, std::size_t want) {
    std::lock_guard lock(m_mutex);
    if (m_handover != UINT64_MAX && at < m_handover)
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, m_handover - at));
    m_reach = std::max(m_reach, at + want);
    return want;
}

void SecondHalf::compare(std::uint64_t at, const unsigned char* data, std::size_t size) {
    std::uint64_t handover = 0;
    std::uint64_t start = 0;
    {
        std::lock_guard lock(m_mutex);
        handover = m_handover;
        start = m_start;
    }
    if (handover == UINT64_MAX) return;
    const std::uint64_t from = std::max(at, handover - kChecked);
    const std::uint64_t to = std::min(at + size, handover);
    if (from >= to) return;
    std::vector<unsigned char> theirs(static_cast<std::size_t>(to - from));
    const bool same = readAllAt(m_spill, theirs.data(), theirs.size(), from - start) &&
                      std::memcmp(data + (from - at), theirs.data(), theirs.size()) == 0;
    if (!same) {
        std::lock_guard lock(m_mutex);
        m_differs = true;
    }
}

std::uint64_t SecondHalf::handoverAt() {
    std::lock_guard lock(m_mutex);
    return m_handover;
}

std::optional<SecondHalf::Rest> SecondHalf::take() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_finished; });
    if (!m_placed || m_differs) return std::nullopt;
    return Rest{m_size - m_handover, m_restCrc};
}

}  // namespace zipkit
