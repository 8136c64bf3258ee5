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

#include "ordered_work.h"
#include "work_pool.h"

namespace zipkit {

// The anonymous file that compressed data waits in until the archive is finished. Appends may
// come from several threads at once; each gets a range of its own.
class Spool {
  public:
    // `fd` is owned; `archivePath` names the archive in the exceptions thrown.
    Spool(int fd, std::string archivePath) : m_fd(fd), m_path(std::move(archivePath)) {}
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    int fd() const { return m_fd; }
    // Writes `data` at the end and answers where it went. Throws CFileException (disk full...).
    std::uint64_t append(const unsigned char* data, std::size_t size);

  private:
    int m_fd;
    std::string m_path;
    std::atomic<std::uint64_t> m_size{0};
};

// Where an entry's stored bytes lie in the spool, piece by piece, in order.
struct SpoolPiece {
    std::uint64_t offset;
    std::uint64_t size;
};

struct PackedEntry {
    std::uint16_t method = 0;  // 0 stored, 8 Deflate
    std::uint64_t size = 0;    // bytes of data read
    std::uint64_t compSize = 0;
    std::uint32_t crc = 0;
    std::vector<SpoolPiece> pieces;
};

class PackPipeline {
  public:
    // `progress` is told of every block of at most 65536 bytes read from a source, from the pool's
    // threads, several at once, never under a kit lock; it answers false to stop.
    using Progress = std::function<bool(std::uint64_t)>;
    // Runs on the thread that calls add/finish, once per item, in the order the items were added,
    // with no kit lock held. A throw is that item's failure.
    using Commit = std::function<void(PackedEntry&&)>;

    PackPipeline(WorkPool& pool, Spool& spool, Progress progress);
    // Stops what is still running and waits for it; nothing more is committed.
    ~PackPipeline();
    PackPipeline(const PackPipeline&) = delete;
    PackPipeline& operator=(const PackPipeline&) = delete;

    // Queues the regular file open as `fd` (owned; -1 when opening it failed with `openError`),
    // named `path` in messages, its stat in `st`: read, CRC and, when `level` > 0 and `compress`,
    // Deflate. The caller opens it, in item order, so a file that cannot be read fails in its
    // turn. A file larger than one piece is cut into pieces compressed in parallel into one
    // stream. May block while enough work is in flight, committing finished items meanwhile.
    // Throws the first failure in item order once one is known, after committing the items
    // before it.
    void addFile(int fd, int openError, const std::string& path, const struct stat& st, int level,
                 bool compress, Commit commit);
    // Queues an item whose data is ready (a folder, a link); committed in its turn.
    void addReady(PackedEntry entry, Commit commit);
    // Commits every item. Throws the first failure in item order; the items after it are then
    // never committed.
    void finish();

  private:
    struct Item;
    struct Piece;

    // Hands the files gathered for one task to the pool.
    void postBatch();
    void runTask(Item& item, std::size_t piece);
    void runWhole(Item& item);
    void runPiece(Item& item, std::size_t piece);
    // The last piece of a pieced file joins them into one entry, or finds it must store again.
    void join(Item& item);
    // Job thread, in item order: reads a file again when its pieces do not form one stream.
    void storeAgain(Item& item);
    // Reports `n` bytes read; throws 206/207 when the callback says stop.
    void report(std::uint64_t n, bool atEnd, const Item& item) const;

    Spool& m_spool;
    Progress m_progress;
    // Files read whole wait here until they make a task worth its hand-off; each one is already
    // an item of m_work, so they stay fewer than its item limit (or add would wait for them).
    std::vector<std::shared_ptr<Item>> m_batch;
    std::uint64_t m_batchBytes = 0;
    std::size_t m_batchLimit;
    // Last: its destruction waits for the tasks that use everything above.
    OrderedWork m_work;
};

}  // namespace zipkit
