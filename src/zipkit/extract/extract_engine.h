// Extracts entries on the kit's work pool while the caller goes on handing out the next ones.
// Small entries travel in batches, one batch per task; a large entry is a task of its own and is
// streamed. The engine owns the rules that keep a parallel extraction close to a sequential one:
// entries whose paths touch (the same file, or a file where another entry needs a folder) never
// run at the same time; once an entry fails, no further entry is handed out, the entries after it
// that were already running stop at their next block, and what they wrote is removed again.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zipkit/base/kit_settings.h"
#include "zipkit/file_header.h"
#include "zipkit/format/archive_bytes.h"
#include "zipkit/format/overlap_check.h"
#include "zipkit/fs/safe_folders.h"
#include "zipkit/secret.h"
#include "zipkit/threads/kit_mutex.h"
#include "zipkit/threads/ordered_work.h"
#include "zipkit/threads/work_pool.h"

namespace zipkit {

struct ExtractJob {
    int index = 0;
    CZipFileHeader info;
    std::vector<std::string> parts;  // safe components below the target folder
    std::string targetFolder;
    int targetDir = -1;  // as openTargetFolder takes it (safe_folders.h)
    // Where the entry's stored data begins in the archive's view (OverlapCheck::run), or
    // kNoLocalHeader when its local header is damaged.
    std::uint64_t dataOffset = 0;
    std::uint16_t flags = 0;  // its local header's general-purpose flags
    // The password to decrypt an encrypted entry with; null when none was set.
    std::shared_ptr<const Secret> password;
};

// What a job's runner may ask of the engine, from the worker thread that runs it.
class ExtractContext {
  public:
    virtual ~ExtractContext() = default;
    // True when the job should end at once: an earlier entry failed or the engine is being
    // abandoned. A job that ends this way is never reported and its file is removed.
    virtual bool stopRequested() const = 0;
    // The job has made its file (or link) at its place: remove it again if the job is undone.
    virtual void created() = 0;
    // The job made the folder at the first `level` + 1 of its parts (FolderCursor::Result::made):
    // if the job fails or is undone, it is removed again while it is empty.
    virtual void madeFolder(std::size_t level) = 0;
    // A line for CZipArchive::GetSkippedEntries, in the order of the entries.
    virtual void skip(std::string line) = 0;
    // Reports a block of `n` bytes written. The callback hears of blocks in entry order: an entry
    // that runs ahead of an earlier one keeps its blocks, and the job's thread passes them on
    // once every earlier entry is done; from then on the entry's worker notifies itself, with no
    // lock held. False when the callback said stop (to this block or, for an entry that ran
    // ahead, to one it kept).
    virtual bool progress(std::uint64_t n) = 0;
    // The archive's bytes, read with pread from any thread.
    virtual const ArchiveBytes& archive() const = 0;
    // The entry's stored data when the batch it came in was read at once, else null.
    virtual const unsigned char* prefetched() const = 0;
    // The folder the entry's previous neighbour in its batch was made in, kept open for the next.
    virtual FolderCursor& folders() = 0;
    // The process's file mode creation mask when the engine started, or -1 when it is not known.
    virtual int creationMask() const = 0;
    // The archive's settings; largeEntries is always set (the engine's own when none was given).
    virtual const KitSettings& settings() const = 0;
};

class ExtractEngine {
  public:
    // Extracts one entry; throws the failure that ends the job (as ExtractFile documents).
    using Runner = std::function<void(const ExtractJob&, ExtractContext&)>;
    // The callback's notification; answers false to stop. Never called with a kit lock held, and
    // never by two threads at once: one entry at a time is "live" and notifies from its worker;
    // the blocks of entries that ran ahead are passed on by the job's thread in entry order.
    using Notify = std::function<bool(std::uint64_t)>;

    // `archive` is the archive's view (its descriptor kept open by the caller until the engine is
    // gone); the workers read it with pread.
    ExtractEngine(WorkPool& pool, const ArchiveBytes& archive, std::string archivePath,
                  const KitSettings& settings, Runner runner, Notify notify);
    // Abandons what is still running, waits for it and removes what the entries not yet finished
    // made.
    ~ExtractEngine();
    ExtractEngine(const ExtractEngine&) = delete;
    ExtractEngine& operator=(const ExtractEngine&) = delete;

    // Hands `job` out (may wait while enough work is in flight). Throws the first failure, in entry
    // order, once one is known: after it nothing more is handed out.
    void submit(ExtractJob job);
    // Waits for every job handed out. Throws the first failure in entry order, after removing what
    // the entries after it wrote. `skippedOut` receives the skip lines as (index, line).
    void finish(std::vector<std::pair<int, std::string>>& skippedOut);

  private:
    struct Entry;
    class Context;
    using Batch = std::vector<std::shared_ptr<Entry>>;

    void flush();
    bool conflicts(const ExtractJob& job) const;
    void remember(const ExtractJob& job);
    void runBatch(const Batch& batch);
    // Job thread: passes on the blocks `entry` kept while it ran ahead; once it has none left,
    // it notifies for itself.
    void promote(Entry& entry);
    void committed(Entry& entry);
    // Owner thread, for a job that failed or was undone: removes the folders it made that are
    // empty, deepest first, with those that earlier such jobs left because they were not empty
    // then (a later job may have made one below it).
    void removeMadeFolders(const ExtractJob& job, const std::vector<std::size_t>& made) noexcept;

    ArchiveBytes m_archive;
    std::string m_path;
    LargeEntries m_ownLargeEntries;
    KitSettings m_settings;
    Runner m_runner;
    Notify m_notify;
    int m_creationMask;

    // Job-thread state: the entries handed out and not yet committed, in order (the first is the
    // live one); the skip lines of committed entries; the batch being filled; and the paths
    // handed out since the last wait (as hashes: two paths that collide only cost a wait).
    std::deque<std::shared_ptr<Entry>> m_pending;
    std::vector<std::pair<int, std::string>> m_skipped;
    Batch m_batch;
    std::uint64_t m_batchBytes = 0;
    std::unordered_set<std::uint64_t> m_files;
    std::unordered_set<std::uint64_t> m_folders;
    // Folders that committed folder entries name and did not make themselves: a later entry
    // running beside them may have made one, and it is the archive's, not that entry's, to keep.
    std::unordered_set<std::uint64_t> m_listedFolders;
    // Folders of failed or undone jobs that held something when they were to be removed.
    struct MadeFolder {
        std::string targetFolder;
        int targetDir;
        std::vector<std::string> parts;  // the folder's own path below the target
    };
    std::vector<MadeFolder> m_madeLeft;

    // The workers' folder cursors, lent to one batch at a time: a batch goes on below the folders
    // the worker's previous batch left open, and they are closed with the engine.
    KitMutex m_cursorMutex;
    std::vector<std::unique_ptr<FolderCursor>> m_cursors;

    // Last: its destruction waits for the tasks that use everything above.
    OrderedWork m_work;
};

}  // namespace zipkit
