// Compresses the files being added to an archive on the kit's work pool and hands the results
// back, in the order the files were given, to the thread that writes the archive.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zipkit/base/tunables.h"
#include "zipkit/fs/safe_folders.h"
#include "zipkit/threads/ordered_work.h"
#include "zipkit/threads/work_pool.h"

namespace zipkit {

struct PackedEntry {
    std::uint16_t method = 0;  // 0 stored, 8 Deflate
    std::uint64_t size = 0;    // bytes of data read
    std::uint64_t compSize = 0;
    std::uint32_t crc = 0;
};

// Where one item's results go: called on the thread that calls add/finish, in the order the
// items were added, with no kit lock held. A throw is that item's failure.
class PackOutput {
  public:
    virtual ~PackOutput() = default;
    // The entry's data follows. When `final`, `e` is the whole entry; otherwise `e.method` is
    // what the data will be and `e.size` the most it may hold, and end() tells the rest.
    virtual void begin(const PackedEntry& e, bool final) = 0;
    virtual void write(const unsigned char* data, std::size_t size) = 0;
    virtual void end(const PackedEntry& e) = 0;
    // Takes back everything since begin(); begin() comes again.
    virtual void restart() = 0;
    // A file queued by name (addFileAt) is open: `st` is its stat through the descriptor. Called
    // on a pool thread, before begin().
    virtual void stated(const struct stat& st) { (void)st; }
};

class PackPipeline {
  public:
    // `progress` is told of every block of at most 65536 bytes read from a source, from the pool's
    // threads, several at once, never under a kit lock; it answers false to stop.
    using Progress = std::function<bool(std::uint64_t)>;
    using Output = std::unique_ptr<PackOutput>;

    // `tunables` (copied) size the pieces, batches and whole-file limit.
    PackPipeline(WorkPool& pool, const Tunables& tunables, Progress progress);
    // Stops what is still running and waits for it; nothing more is committed.
    ~PackPipeline();
    PackPipeline(const PackPipeline&) = delete;
    PackPipeline& operator=(const PackPipeline&) = delete;

    // Queues the regular file open as `fd` (owned; -1 when opening it failed with `openError`),
    // named `path` in messages, its stat in `st`: read, CRC and, when `level` > 0 and `compress`,
    // Deflate. The caller opens it, in item order, so a file that cannot be read fails in its
    // turn. A file larger than one piece is cut into pieces compressed in parallel into one
    // stream whose pieces reach `out` one by one, in order. May block while enough work or data
    // is in flight, committing finished items meanwhile. Throws the first failure in item order
    // once one is known, after committing the items before it.
    void addFile(int fd, int openError, const std::string& path, const struct stat& st, int level,
                 bool compress, Output out);
    // A folder that files queued by name are opened in, kept open until the last of them is read.
    using Folder = std::shared_ptr<const Fd>;
    // Queues the regular file `name` of `folder`, `listedSize` bytes long when it was listed: it
    // is opened (through a link only when `follow`), stated and read on the pool, so the thread
    // that adds pays none of its system calls, and its descriptor lives only while it is read.
    // Compressed as addFile says, unless it holds fewer than `storeBelow` bytes once opened. A
    // file gone since it was listed is passed over: its item writes nothing. One that grew past
    // wholeLimit since is stored, read in pieces when its turn comes. Fails as addFile does.
    void addFileAt(Folder folder, std::string name, bool follow, const std::string& path,
                   std::uint64_t listedSize, int level, bool compress, std::uint64_t storeBelow,
                   Output out);
    // Queues an item whose data is ready (a folder, a link's target); committed in its turn.
    void addReady(std::string data, Output out);
    // Commits every item. Throws the first failure in item order; the items after it are then
    // never committed.
    void finish();

  private:
    struct Item;
    struct FileSource;
    struct WholeItem;
    struct PiecedFile;
    struct PieceItem;

    // addFile's two ways: a file cut into pieces, each an item of its own, or a file read whole
    // and gathered into a batch; both turn a file that failed to open into its item's failure.
    void addPieces(const std::shared_ptr<PiecedFile>& file, int openError);
    void addWhole(std::shared_ptr<WholeItem> item, int openError);
    void failOpen(OrderedWork::Ticket ticket, int openError, const std::string& path);
    // Waits, committing meanwhile, until `bytes` more results fit the bound on data held.
    void reserve(std::size_t bytes);
    OrderedWork::Ticket addItem(std::shared_ptr<Item> item, std::size_t bytes);
    // Hands the files gathered for one task to the pool.
    void postBatch();
    void runWhole(WholeItem& item);
    // Opens and states a file queued by name; false when there is nothing to read now (it
    // vanished, or grew too large to be read whole).
    bool openQueued(WholeItem& item) const;
    void runPiece(PieceItem& item);
    // Owner, in item order: one piece joins the entry, or shows it must be stored instead.
    void commitPiece(PieceItem& item);
    // Owner, in item order: writes the file stored, read from its start in pieces: a file whose
    // pieces do not form one stream, or that grew too large to be read whole.
    void storeStreamed(FileSource& file);
    // Reports `n` bytes read; throws 206/207 when the callback says stop.
    void report(std::uint64_t n, bool atEnd, const std::string& path) const;

    const Tunables m_tunables;
    Progress m_progress;
    // Owner only: the results held by items not yet committed (reserved when added) and the
    // number of such items.
    std::size_t m_held = 0;
    std::size_t m_itemsHeld = 0;
    // Files read whole wait here until they make a task worth its hand-off; each one is already
    // an item of m_work, so they stay fewer than its item limit (or add would wait for them).
    std::vector<std::shared_ptr<WholeItem>> m_batch;
    std::uint64_t m_batchBytes = 0;
    std::size_t m_batchLimit;
    // Last: its destruction waits for the tasks that use everything above.
    OrderedWork m_work;
};

}  // namespace zipkit
