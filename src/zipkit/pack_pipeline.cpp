#include "pack_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "crc32.h"
#include "method_encoder.h"
#include "tunables.h"
#include "zipkit/exceptions.h"

namespace zipkit {

namespace {

// What a file is written with when compressing it pays; the others are stored.
constexpr std::uint16_t kPackedMethod = 8;

// Reads up to `size` bytes at `offset`, fewer only at the end of the file.
std::size_t readAt(int fd, unsigned char* buf, std::size_t size, std::uint64_t offset,
                   const std::string& path) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t r = pread(fd, buf + done, size - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) CFileException::ThrowErrno(errno, path);
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

// Per-thread buffers: a worker reuses them for every task instead of allocating per file.
struct Scratch {
    std::vector<unsigned char> in;
    std::vector<unsigned char> out;
};
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

}  // namespace

Spool::~Spool() {
    if (m_fd >= 0) ::close(m_fd);
}

std::uint64_t Spool::append(const unsigned char* data, std::size_t size) {
    const std::uint64_t at = m_size.fetch_add(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t w = pwrite(m_fd, data + done, size - done, static_cast<off_t>(at + done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) CFileException::ThrowErrno(errno, m_path);
        done += static_cast<std::size_t>(w);
    }
    return at;
}

struct PackPipeline::Piece {
    SpoolPiece at{};
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint32_t dictCrc = 0;  // of the data this piece was primed with
    std::uint32_t tailCrc = 0;  // of its own last 32 KiB, which primed the next piece
};

struct PackPipeline::Item : OrderedWork::Item {
    explicit Item(PackPipeline& owner) : pipeline(owner) {}
    ~Item() override {
        if (fd >= 0) ::close(fd);
    }
    void commit() override {
        if (storeAgain) pipeline.storeAgain(*this);
        commitFn(std::move(entry));
    }

    PackPipeline& pipeline;
    OrderedWork::Ticket ticket = 0;
    std::string path;
    int fd = -1;
    std::uint64_t expected = 0;
    int level = 0;
    bool compress = false;
    Commit commitFn;

    PackedEntry entry;
    std::vector<Piece> pieces;  // each written by its own task only
    std::atomic<std::size_t> piecesLeft{0};
    std::atomic<bool> failed{false};  // a piece failed: the others need not go on
    bool storeAgain = false;          // the pieces do not form one stream: store the file instead
};

PackPipeline::PackPipeline(WorkPool& pool, Spool& spool, Progress progress)
    : m_spool(spool),
      m_progress(std::move(progress)),
      // A quarter of the items in flight: while one batch gathers, the threads still have the
      // others to work on.
      m_batchLimit(
          std::clamp<std::size_t>(packItemsInFlight(pool.size()) / 4, 1, tunables().batchEntries)),
      m_work([&pool](OrderedWork::Task task) { pool.post(std::move(task)); },
             {packTasksInFlight(pool.size()), packItemsInFlight(pool.size())}) {}

PackPipeline::~PackPipeline() {
    // Items gathered but never handed out are undone by abandon like the others.
    m_batch.clear();
    m_work.abandon();
}

void PackPipeline::report(std::uint64_t n, bool atEnd, const Item& item) const {
    if (!m_progress(n))
        throw CZipException(atEnd ? CZipException::abortedSafely : CZipException::abortedAction,
                            item.path, 0);
}

void PackPipeline::addReady(PackedEntry entry, Commit commit) {
    auto item = std::make_shared<Item>(*this);
    item->entry = std::move(entry);
    item->commitFn = std::move(commit);
    const OrderedWork::Ticket ticket = m_work.add(item);
    m_work.done(ticket);
    m_work.commitReady();
}

void PackPipeline::addFile(int fd, int openError, const std::string& path, const struct stat& st,
                           int level, bool compress, Commit commit) {
    auto item = std::make_shared<Item>(*this);
    item->fd = fd;  // owned from here on, also when a failure is thrown below
    item->path = path;
    item->expected = static_cast<std::uint64_t>(st.st_size);
    item->level = level;
    item->compress = compress && level > 0;
    item->commitFn = std::move(commit);
    const std::size_t count =
        item->expected <= tunables().wholeLimit
            ? 1
            : static_cast<std::size_t>((item->expected + tunables().pieceSize - 1) /
                                       tunables().pieceSize);
    item->pieces.resize(count);
    item->piecesLeft.store(count);
    // A file that failed to open is the failure as soon as it is added, and settling a failure
    // needs every earlier item handed out; a whole file that would take the gathered batch past
    // its bytes goes into the next one.
    if (item->fd < 0 ||
        (count == 1 && !m_batch.empty() && m_batchBytes + item->expected > tunables().batchBytes))
        postBatch();
    item->ticket = m_work.add(item);
    if (item->fd < 0) {
        m_work.done(item->ticket,
                    std::make_exception_ptr(CFileException::FromErrno(openError, path)));
    } else if (count == 1) {
        // One task per small file would cost more in hand-offs and wake-ups than compressing it.
        m_batchBytes += item->expected;
        m_batch.push_back(std::move(item));
        if (m_batch.size() >= m_batchLimit || m_batchBytes >= tunables().batchBytes) postBatch();
    } else {
        postBatch();
        for (std::size_t i = 0; i < count; ++i)
            m_work.post(item->ticket, [this, item, i] { runTask(*item, i); });
    }
    m_work.commitReady();
}

void PackPipeline::postBatch() {
    if (m_batch.empty()) return;
    std::vector<std::shared_ptr<Item>> batch;
    batch.swap(m_batch);
    m_batchBytes = 0;
    const OrderedWork::Ticket first = batch.front()->ticket;
    // Each file is done in its turn, so the first ones commit while the rest are still read; a
    // file of the batch that fails stops the ones after it at their start, as stopped() says.
    m_work.post(first, [this, batch = std::move(batch)] {
        for (const std::shared_ptr<Item>& item : batch) runTask(*item, 0);
    });
}

void PackPipeline::runTask(Item& item, std::size_t piece) {
    try {
        if (item.failed.load() || m_work.stopped(item.ticket)) {
            // An earlier item failed, or another piece of this one: never committed.
        } else if (item.pieces.size() == 1) {
            runWhole(item);
        } else {
            runPiece(item, piece);
        }
    } catch (...) {
        item.failed.store(true);
        m_work.fail(item.ticket, std::current_exception());
    }
    if (item.piecesLeft.fetch_sub(1) != 1) return;
    if (item.pieces.size() > 1 && !item.failed.load() && !m_work.stopped(item.ticket)) join(item);
    m_work.done(item.ticket);
}

void PackPipeline::join(Item& item) {
    // One stream from the pieces, unless the file changed under the readers: then a piece's
    // dictionary is not what the piece before it held.
    PackedEntry& e = item.entry;
    e.method = item.compress ? kPackedMethod : 0;
    for (std::size_t i = 0; i < item.pieces.size(); ++i) {
        const Piece& p = item.pieces[i];
        const std::uint64_t planned =
            std::min(tunables().pieceSize, item.expected - i * tunables().pieceSize);
        if (i > 0 && (item.pieces[i - 1].size != tunables().pieceSize ||
                      p.dictCrc != item.pieces[i - 1].tailCrc))
            item.storeAgain = true;
        if (p.size != planned && i + 1 < item.pieces.size()) item.storeAgain = true;
        e.crc = crc32Join(e.crc, p.crc, p.size);
        e.size += p.size;
        e.compSize += p.at.size;
        e.pieces.push_back(p.at);
    }
    if (e.method == kPackedMethod && e.compSize >= e.size) item.storeAgain = true;
}

void PackPipeline::runWhole(Item& item) {
    Scratch& s = scratch();
    s.in.resize(static_cast<std::size_t>(item.expected));
    const std::size_t got = readAt(item.fd, s.in.data(), s.in.size(), 0, item.path);
    for (std::size_t at = 0; at < got; at += kBlock) {
        if (m_work.stopped(item.ticket)) return;
        const std::size_t n = std::min(kBlock, got - at);
        report(n, at + n == got, item);
    }
    PackedEntry& e = item.entry;
    e.size = got;
    e.crc = crc32Of(0, s.in.data(), got);
    // Stored unless compressing makes it smaller.
    if (item.compress && got >= 2 &&
        methodEncoder(kPackedMethod).encodeWhole(item.level, s.in.data(), got, got - 1, s.out)) {
        e.method = kPackedMethod;
        e.compSize = s.out.size();
        e.pieces.push_back({m_spool.append(s.out.data(), s.out.size()), s.out.size()});
    } else {
        e.method = 0;
        e.compSize = got;
        if (got > 0) e.pieces.push_back({m_spool.append(s.in.data(), got), got});
    }
}

void PackPipeline::runPiece(Item& item, std::size_t index) {
    Scratch& s = scratch();
    const std::uint64_t offset = index * tunables().pieceSize;
    const std::size_t planned =
        static_cast<std::size_t>(std::min(tunables().pieceSize, item.expected - offset));
    const std::size_t dictSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(kDictionaryLimit, offset));
    const bool last = index + 1 == item.pieces.size();
    s.in.resize(dictSize + planned);
    std::size_t got = readAt(item.fd, s.in.data(), s.in.size(), offset - dictSize, item.path);
    Piece& p = item.pieces[index];
    if (got < dictSize) {
        // The file shrank: this piece has nothing left to read.
        p.dictCrc = ~crc32Of(0, s.in.data(), got);
        got = dictSize;
    } else {
        p.dictCrc = crc32Of(0, s.in.data(), dictSize);
    }
    const unsigned char* data = s.in.data() + dictSize;
    const std::size_t size = got - dictSize;
    for (std::size_t at = 0; at < size; at += kBlock) {
        if (item.failed.load() || m_work.stopped(item.ticket)) return;
        const std::size_t n = std::min(kBlock, size - at);
        report(n, last && at + n == size, item);
    }
    p.size = size;
    p.crc = crc32Of(0, data, size);
    const std::size_t tail = std::min(size, kDictionaryLimit);
    p.tailCrc = crc32Of(0, data + size - tail, tail);
    if (item.compress) {
        s.out.clear();
        methodEncoder(kPackedMethod)
            .encodePiece(item.level, s.in.data(), dictSize, data, size, last, s.out);
        p.at = {m_spool.append(s.out.data(), s.out.size()), s.out.size()};
    } else {
        p.at = {size > 0 ? m_spool.append(data, size) : 0, size};
    }
}

void PackPipeline::storeAgain(Item& item) {
    // Read once more and keep the data as it is, without reporting it again.
    PackedEntry& e = item.entry;
    e = PackedEntry{};
    Scratch& s = scratch();
    s.in.resize(static_cast<std::size_t>(tunables().pieceSize));
    for (;;) {
        const std::size_t n = readAt(item.fd, s.in.data(), s.in.size(), e.size, item.path);
        if (n == 0) break;
        e.crc = crc32Of(e.crc, s.in.data(), n);
        e.pieces.push_back({m_spool.append(s.in.data(), n), n});
        e.size += n;
    }
    e.compSize = e.size;
}

void PackPipeline::finish() {
    postBatch();
    m_work.finish();
}

}  // namespace zipkit
