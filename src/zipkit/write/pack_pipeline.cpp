#include "zipkit/write/pack_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "zipkit/base/crc32.h"
#include "zipkit/base/fd_io.h"
#include "zipkit/base/tunables.h"
#include "zipkit/codec/method_encoder.h"
#include "zipkit/exceptions.h"

namespace zipkit {

namespace {

// What a file is written with when compressing it pays; the others are stored.
constexpr std::uint16_t kPackedMethod = 8;

// Reads up to `size` bytes at `offset`, fewer only at the end of the file.
std::size_t readAt(int fd, unsigned char* buf, std::size_t size, std::uint64_t offset,
                   const std::string& path) {
    const long long got = preadAll(fd, offset, buf, size);
    if (got < 0) CFileException::ThrowErrno(errno, path);
    return static_cast<std::size_t>(got);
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

struct PackPipeline::Item : OrderedWork::Item {
    explicit Item(PackPipeline& owner) : pipeline(owner) {}
    void failed() noexcept override { release(); }
    void undo() noexcept override { release(); }
    // Owner: what this item held counts no more.
    void release() noexcept {
        if (!held) return;
        held = false;
        pipeline.m_held -= reserved;
        --pipeline.m_itemsHeld;
    }

    PackPipeline& pipeline;
    OrderedWork::Ticket ticket = 0;
    std::size_t reserved = 0;
    bool held = false;
};

// What both ways of packing a regular file start from: the file, owned from the moment it is
// added (also when a failure is thrown after), and how it is to be written.
struct PackPipeline::FileSource {
    ~FileSource() {
        if (fd >= 0) ::close(fd);
    }
    void takeOver(int openFd, const std::string& name, std::uint64_t size, int deflateLevel,
                  bool mayCompress, Output to) {
        fd = openFd;
        path = name;
        expected = size;
        level = deflateLevel;
        compress = mayCompress && deflateLevel > 0;
        out = std::move(to);
    }

    std::string path;
    int fd = -1;
    std::uint64_t expected = 0;
    int level = 0;
    bool compress = false;
    Output out;
};

// A file read whole (or a folder or link whose data is ready): written in one go in its turn.
struct PackPipeline::WholeItem : Item, FileSource {
    using Item::Item;
    void commit() override {
        if (grown) {
            pipeline.storeStreamed(*this);
        } else if (!vanished) {
            out->begin(entry, true);
            out->write(data.data(), data.size());
            out->end(entry);
        }
        std::vector<unsigned char>().swap(data);
        release();
    }

    PackedEntry entry;
    std::vector<unsigned char> data;  // what is written: compressed, or as read
    // A file queued by name (addFileAt): where it is opened, and how.
    Folder folder;
    std::string name;
    bool follow = false;
    std::uint64_t storeBelow = 0;
    // Set on the pool: the file was gone when opened, or had grown past wholeLimit.
    bool vanished = false;
    bool grown = false;
};

// A file larger than wholeLimit, cut into pieces that are items of their own, so each is
// written in its turn and none waits in memory for the whole file.
struct PackPipeline::PiecedFile : FileSource {
    std::size_t count = 0;
    std::atomic<bool> failed{false};  // a piece failed: the others need not go on
    // Owner only, as the pieces are committed in order.
    PackedEntry entry;
    bool storeAgain = false;  // the pieces do not form one stream: store the file instead
    std::uint64_t previousSize = 0;
};

struct PackPipeline::PieceItem : Item {
    using Item::Item;
    void commit() override {
        pipeline.commitPiece(*this);
        release();
    }

    std::shared_ptr<PiecedFile> file;
    std::size_t index = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::vector<unsigned char> data;
};

PackPipeline::PackPipeline(WorkPool& pool, const Tunables& tunables, Progress progress)
    : m_tunables(tunables),
      m_progress(std::move(progress)),
      // A quarter of the items in flight: while one batch gathers, the threads still have the
      // others to work on.
      m_batchLimit(
          std::clamp<std::size_t>(packItemsInFlight(pool.size()) / 4, 1, m_tunables.batchEntries)),
      m_work([&pool](OrderedWork::Task task) { pool.post(std::move(task)); },
             {packTasksInFlight(pool.size()), packItemsInFlight(pool.size())}) {}

PackPipeline::~PackPipeline() {
    // Items gathered but never handed out are undone by abandon like the others.
    m_batch.clear();
    m_work.abandon();
}

void PackPipeline::report(std::uint64_t n, bool atEnd, const std::string& path) const {
    if (!m_progress(n))
        throw CZipException(atEnd ? CZipException::abortedSafely : CZipException::abortedAction,
                            path, 0);
}

void PackPipeline::reserve(std::size_t bytes) {
    if (m_itemsHeld == 0 || m_held + bytes <= packBytesInFlight) return;
    // What is waited for must be running: the gathered batch goes out first.
    postBatch();
    while (m_itemsHeld > 0 && m_held + bytes > packBytesInFlight)
        m_work.waitForItems(m_itemsHeld - 1);
}

OrderedWork::Ticket PackPipeline::addItem(std::shared_ptr<Item> item, std::size_t bytes) {
    reserve(bytes);
    const OrderedWork::Ticket ticket = m_work.add(item);
    item->ticket = ticket;
    item->reserved = bytes;
    item->held = true;
    m_held += bytes;
    ++m_itemsHeld;
    return ticket;
}

void PackPipeline::addReady(std::string data, Output out) {
    // Adding may wait for earlier items to be committed, so none of them may still be gathered.
    postBatch();
    auto item = std::make_shared<WholeItem>(*this);
    PackedEntry& e = item->entry;
    e.size = e.compSize = data.size();
    item->data.assign(data.begin(), data.end());
    e.crc = crc32Of(0, item->data.data(), item->data.size());
    item->out = std::move(out);
    const OrderedWork::Ticket ticket = addItem(item, data.size());
    m_work.done(ticket);
    m_work.commitReady();
}

void PackPipeline::addFile(int fd, int openError, const std::string& path, const struct stat& st,
                           int level, bool compress, Output out) {
    const auto expected = static_cast<std::uint64_t>(st.st_size);
    if (expected > m_tunables.wholeLimit) {
        auto file = std::make_shared<PiecedFile>();
        file->takeOver(fd, path, expected, level, compress, std::move(out));
        addPieces(file, openError);
    } else {
        auto item = std::make_shared<WholeItem>(*this);
        item->takeOver(fd, path, expected, level, compress, std::move(out));
        addWhole(std::move(item), openError);
    }
    m_work.commitReady();
}

void PackPipeline::addFileAt(Folder folder, std::string name, bool follow, const std::string& path,
                             std::uint64_t listedSize, int level, bool compress,
                             std::uint64_t storeBelow, Output out) {
    auto item = std::make_shared<WholeItem>(*this);
    item->takeOver(-1, path, listedSize, level, compress, std::move(out));
    item->folder = std::move(folder);
    item->name = std::move(name);
    item->follow = follow;
    item->storeBelow = storeBelow;
    addWhole(std::move(item), 0);
    m_work.commitReady();
}

// A file that failed to open is the failure as soon as it is added, in its turn.
void PackPipeline::failOpen(OrderedWork::Ticket ticket, int openError, const std::string& path) {
    m_work.done(ticket, std::make_exception_ptr(CFileException::FromErrno(openError, path)));
}

void PackPipeline::addPieces(const std::shared_ptr<PiecedFile>& file, int openError) {
    file->count = static_cast<std::size_t>((file->expected + m_tunables.pieceSize - 1) /
                                           m_tunables.pieceSize);
    postBatch();
    for (std::size_t i = 0; i < file->count; ++i) {
        auto piece = std::make_shared<PieceItem>(*this);
        piece->file = file;
        piece->index = i;
        const OrderedWork::Ticket ticket =
            addItem(piece, static_cast<std::size_t>(m_tunables.pieceSize));
        if (file->fd < 0) {
            failOpen(ticket, openError, file->path);
            break;
        }
        m_work.post(ticket, [this, piece] {
            std::exception_ptr failure = m_work.runTicket(piece->ticket, [&] {
                if (!piece->file->failed.load()) runPiece(*piece);
            });
            // The file's other pieces need not be compressed any more.
            if (failure) piece->file->failed.store(true);
            m_work.done(piece->ticket, std::move(failure));
        });
    }
}

void PackPipeline::addWhole(std::shared_ptr<WholeItem> item, int openError) {
    // Settling a failure needs every earlier item handed out; a file that would take the gathered
    // batch past its bytes goes into the next one.
    const bool unopened = item->fd < 0 && !item->folder;
    if (unopened || (!m_batch.empty() && m_batchBytes + item->expected > m_tunables.batchBytes))
        postBatch();
    const OrderedWork::Ticket ticket = addItem(item, static_cast<std::size_t>(item->expected));
    if (unopened) {
        failOpen(ticket, openError, item->path);
        return;
    }
    // One task per small file would cost more in hand-offs and wake-ups than compressing it.
    m_batchBytes += item->expected;
    m_batch.push_back(std::move(item));
    if (m_batch.size() >= m_batchLimit || m_batchBytes >= m_tunables.batchBytes) postBatch();
}

void PackPipeline::postBatch() {
    if (m_batch.empty()) return;
    std::vector<std::shared_ptr<WholeItem>> batch;
    batch.swap(m_batch);
    m_batchBytes = 0;
    const OrderedWork::Ticket first = batch.front()->ticket;
    // The batch is done as one: a wake of the owner per file would cost more than the file. A
    // file of the batch that fails stops the ones after it at their start, as stopped() says.
    m_work.post(first, [this, batch = std::move(batch)] {
        std::vector<OrderedWork::Ticket> tickets;
        std::vector<std::exception_ptr> failures;
        tickets.reserve(batch.size());
        failures.reserve(batch.size());
        for (const std::shared_ptr<WholeItem>& item : batch) {
            tickets.push_back(item->ticket);
            failures.push_back(m_work.runTicket(item->ticket, [&] { runWhole(*item); }));
        }
        m_work.done(tickets, failures);
    });
}

bool PackPipeline::openQueued(WholeItem& item) const {
    struct stat st;
    Fd fd = openFileToRead(item.folder->get(), item.name.c_str(), item.follow, st);
    const int error = errno;
    // The folder is needed no more; the last file of a folder closes it here.
    item.folder.reset();
    if (!fd.valid()) {
        // Gone since it was listed: passed over, as the walk passes over what vanishes.
        if (error == ENOENT) {
            item.vanished = true;
            return false;
        }
        CFileException::ThrowErrno(error, item.path);
    }
    item.fd = fd.release();
    item.out->stated(st);
    item.expected = static_cast<std::uint64_t>(st.st_size);
    if (item.expected < item.storeBelow) item.compress = false;
    if (item.expected > m_tunables.wholeLimit) {
        item.grown = true;
        return false;
    }
    return true;
}

void PackPipeline::runWhole(WholeItem& item) {
    if (item.folder && !openQueued(item)) return;
    Scratch& s = scratch();
    s.in.resize(static_cast<std::size_t>(item.expected));
    const std::size_t got = readAt(item.fd, s.in.data(), s.in.size(), 0, item.path);
    // Read whole: the descriptor goes now, on this thread, not with the item.
    ::close(std::exchange(item.fd, -1));
    for (std::size_t at = 0; at < got; at += kBlock) {
        if (m_work.stopped(item.ticket)) return;
        const std::size_t n = std::min(kBlock, got - at);
        report(n, at + n == got, item.path);
    }
    PackedEntry& e = item.entry;
    e.size = got;
    e.crc = crc32Of(0, s.in.data(), got);
    // Stored unless compressing makes it smaller.
    if (item.compress && got >= 2 &&
        methodEncoder(kPackedMethod).encodeWhole(item.level, s.in.data(), got, got - 1, s.out)) {
        e.method = kPackedMethod;
        e.compSize = s.out.size();
        item.data.assign(s.out.begin(), s.out.end());
    } else {
        e.method = 0;
        e.compSize = got;
        item.data.assign(s.in.begin(), s.in.begin() + static_cast<std::ptrdiff_t>(got));
    }
}

void PackPipeline::runPiece(PieceItem& item) {
    PiecedFile& file = *item.file;
    Scratch& s = scratch();
    const std::uint64_t offset = item.index * m_tunables.pieceSize;
    const std::size_t planned =
        static_cast<std::size_t>(std::min(m_tunables.pieceSize, file.expected - offset));
    const bool last = item.index + 1 == file.count;
    s.in.resize(planned);
    const std::size_t size = readAt(file.fd, s.in.data(), planned, offset, file.path);
    const unsigned char* data = s.in.data();
    for (std::size_t at = 0; at < size; at += kBlock) {
        if (file.failed.load() || m_work.stopped(item.ticket)) return;
        const std::size_t n = std::min(kBlock, size - at);
        report(n, last && at + n == size, file.path);
    }
    item.size = size;
    item.crc = crc32Of(0, data, size);
    if (file.compress) {
        s.out.clear();
        methodEncoder(kPackedMethod).encodePiece(file.level, data, size, last, s.out);
        item.data.assign(s.out.begin(), s.out.end());
    } else {
        item.data.assign(data, data + size);
    }
}

void PackPipeline::commitPiece(PieceItem& item) {
    // One stream from the pieces, unless the file shrank under the readers: a piece before the
    // last came short, and the pieces after it do not follow on from it.
    PiecedFile& file = *item.file;
    PackedEntry& e = file.entry;
    if (item.index == 0) {
        e.method = file.compress ? kPackedMethod : 0;
        file.out->begin({e.method, file.expected, 0, 0}, false);
    } else if (file.previousSize != m_tunables.pieceSize) {
        file.storeAgain = true;
    }
    const bool last = item.index + 1 == file.count;
    const std::uint64_t planned =
        std::min(m_tunables.pieceSize, file.expected - item.index * m_tunables.pieceSize);
    if (item.size != planned && !last) file.storeAgain = true;
    if (!file.storeAgain) {
        file.out->write(item.data.data(), item.data.size());
        e.crc = crc32Join(e.crc, item.crc, item.size);
        e.size += item.size;
        e.compSize += item.data.size();
    }
    std::vector<unsigned char>().swap(item.data);
    file.previousSize = item.size;
    if (!last) return;
    if (e.method == kPackedMethod && e.compSize >= e.size) file.storeAgain = true;
    if (file.storeAgain) {
        file.out->restart();
        storeStreamed(file);
    } else {
        file.out->end(e);
    }
}

void PackPipeline::storeStreamed(FileSource& file) {
    // Read (once more, for pieces) and keep the data as it is, without reporting it again.
    PackedEntry e;
    file.out->begin({0, file.expected, 0, 0}, false);
    Scratch& s = scratch();
    s.in.resize(static_cast<std::size_t>(m_tunables.pieceSize));
    for (;;) {
        const std::size_t n = readAt(file.fd, s.in.data(), s.in.size(), e.size, file.path);
        if (n == 0) break;
        e.crc = crc32Of(e.crc, s.in.data(), n);
        file.out->write(s.in.data(), n);
        e.size += n;
    }
    e.compSize = e.size;
    file.out->end(e);
}

void PackPipeline::finish() {
    postBatch();
    m_work.finish();
}

}  // namespace zipkit
