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
      m_work([&pool](OrderedWork::Task task) { pool.post(std::move(task)); },
             {packTasksInFlight(pool.size()), packItemsInFlight(pool.size())}) {}

PackPipeline::~PackPipeline() { m_work.abandon(); }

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
    item->ticket = m_work.add(item);
    if (item->fd < 0) {
        m_work.done(item->ticket,
                    std::make_exception_ptr(CFileException::FromErrno(openError, path)));
    } else {
        for (std::size_t i = 0; i < count; ++i)
            m_work.post(item->ticket, [this, item, i] { runTask(*item, i); });
    }
    m_work.commitReady();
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
    // One stream from the pieces, unless the file shrank under the readers: a piece before the
    // last came short, and the pieces after it do not follow on from it.
    PackedEntry& e = item.entry;
    e.method = item.compress ? kPackedMethod : 0;
    for (std::size_t i = 0; i < item.pieces.size(); ++i) {
        const Piece& p = item.pieces[i];
        const std::uint64_t planned =
            std::min(tunables().pieceSize, item.expected - i * tunables().pieceSize);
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
    const bool last = index + 1 == item.pieces.size();
    s.in.resize(planned);
    const std::size_t size = readAt(item.fd, s.in.data(), planned, offset, item.path);
    for (std::size_t at = 0; at < size; at += kBlock) {
        if (item.failed.load() || m_work.stopped(item.ticket)) return;
        const std::size_t n = std::min(kBlock, size - at);
        report(n, last && at + n == size, item);
    }
    Piece& p = item.pieces[index];
    p.size = size;
    p.crc = crc32Of(0, s.in.data(), size);
    if (item.compress) {
        s.out.clear();
        methodEncoder(kPackedMethod).encodePiece(item.level, s.in.data(), size, last, s.out);
        p.at = {m_spool.append(s.out.data(), s.out.size()), s.out.size()};
    } else {
        p.at = {size > 0 ? m_spool.append(s.in.data(), size) : 0, size};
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

void PackPipeline::finish() { m_work.finish(); }

}  // namespace zipkit
