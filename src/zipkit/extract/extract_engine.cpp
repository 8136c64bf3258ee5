#include "zipkit/extract/extract_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "zipkit/base/scratch_buffer.h"
#include "zipkit/base/tunables.h"
#include "zipkit/exceptions.h"
#include "zipkit/fs/safe_folders.h"

namespace zipkit {

namespace {

// The paths remembered before the engine waits for the entries under way and forgets them: a
// wait costs one drain of the pool, and a set this large a megabyte or two.
constexpr std::size_t kPathsRemembered = 1 << 16;

// The first `count` of `parts` as one value, built the way FNV-1a hashes, with a separator no
// component holds.
std::uint64_t keyOf(const std::vector<std::string>& parts, std::size_t count) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < count; ++i) {
        for (unsigned char c : parts[i]) h = (h ^ c) * 1099511628211ull;
        h = (h ^ '/') * 1099511628211ull;
    }
    return h;
}

// A batch's stored data is read at once when its entries lie this close together: one read
// instead of one per entry, into a buffer each worker keeps.
constexpr std::uint64_t kPrefetchSpan = std::uint64_t{4} << 20;

ScratchBuffer& prefetchBuffer() {
    thread_local ScratchBuffer buffer;
    return buffer;
}

// Removes the file or link at `parts` below the job's target folder, walking without following
// links.
void removeBelow(const ExtractJob& job) {
    const std::vector<std::string>& parts = job.parts;
    if (parts.empty()) return;
    const Fd dir = openFolderBelow(job.targetFolder, parts, parts.size() - 1, job.targetDir);
    if (!dir.valid()) return;
    struct stat st;
    if (fstatat(dir.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(st.st_mode))
        unlinkat(dir.get(), parts.back().c_str(), 0);
}

// The mask read without changing it: umask() sets as it answers, which races with any thread that
// creates a file meanwhile. -1 when the kernel does not say.
int readCreationMask() {
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return -1;
    int mask = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<int>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

}  // namespace

// One entry under its ticket.
struct ExtractEngine::Entry : OrderedWork::Item {
    Entry(ExtractEngine& owner, ExtractJob work) : engine(owner), job(std::move(work)) {}

    void commit() override { engine.committed(*this); }
    void failed() noexcept override {
        // Its blocks are heard as one by one would have, whatever the callback answers now: the
        // job already ends with this entry's failure.
        std::vector<std::uint64_t> blocks;
        {
            std::lock_guard lock(mutex);
            blocks.swap(kept);
        }
        for (std::uint64_t n : blocks)
            if (!engine.m_notify(n)) break;
        for (std::string& line : skips) engine.m_skipped.emplace_back(job.index, std::move(line));
        removeUnfinished();
    }
    void undo() noexcept override { removeUnfinished(); }

    // A file that failed its check, or whose writing was cut short, must not stay at its name
    // looking whole: whoever opens it later has no way to tell. The entry's failure line names
    // it, so the user knows which file is missing. Owner thread, once the entry's tasks ended.
    void removeUnfinished() noexcept {
        if (created) removeBelow(job);
        created = false;
        if (!madeFolders.empty()) engine.removeMadeFolders(job, madeFolders);
        madeFolders.clear();
    }

    ExtractEngine& engine;
    const ExtractJob job;
    OrderedWork::Ticket ticket = 0;

    // Between the entry's worker and the job thread.
    KitMutex mutex;
    std::vector<std::uint64_t> kept;  // blocks not yet passed on
    bool live = false;                // no earlier entry is left: the worker notifies itself
    int refused = 0;                  // the cause to end with once the callback said stop

    // The worker's alone until it calls done; the job thread's after.
    bool created = false;
    std::vector<std::size_t> madeFolders;
    std::vector<std::string> skips;
};

class ExtractEngine::Context : public ExtractContext {
  public:
    Context(ExtractEngine& engine, Entry& entry, const unsigned char* prefetched,
            FolderCursor& folders)
        : m_engine(engine), m_entry(entry), m_prefetched(prefetched), m_folders(folders) {}
    bool stopRequested() const override { return m_engine.m_work.stopped(m_entry.ticket); }
    void created() override { m_entry.created = true; }
    void madeFolder(std::size_t level) override { m_entry.madeFolders.push_back(level); }
    void skip(std::string line) override { m_entry.skips.push_back(std::move(line)); }
    const ArchiveBytes& archive() const override { return m_engine.m_archive; }
    const unsigned char* prefetched() const override { return m_prefetched; }
    FolderCursor& folders() override { return m_folders; }
    int creationMask() const override { return m_engine.m_creationMask; }
    const KitSettings& settings() const override { return m_engine.m_settings; }
    bool progress(std::uint64_t n) override {
        {
            std::lock_guard lock(m_entry.mutex);
            if (m_entry.refused) return false;
            if (!m_entry.live) {
                m_entry.kept.push_back(n);
                return true;
            }
        }
        return m_engine.m_notify(n);
    }

  private:
    ExtractEngine& m_engine;
    Entry& m_entry;
    const unsigned char* m_prefetched;
    FolderCursor& m_folders;
};

ExtractEngine::ExtractEngine(WorkPool& pool, const ArchiveBytes& archive, std::string archivePath,
                             const KitSettings& settings, Runner runner, Notify notify)
    : m_archive(archive),
      m_path(std::move(archivePath)),
      m_settings(settings),
      m_runner(std::move(runner)),
      m_notify(std::move(notify)),
      m_creationMask(readCreationMask()),
      m_work([&pool](OrderedWork::Task task) { pool.post(std::move(task)); },
             {extractTasksInFlight(pool.size())}) {
    if (!m_settings.largeEntries) m_settings.largeEntries = &m_ownLargeEntries;
}

ExtractEngine::~ExtractEngine() { m_work.abandon(); }

bool ExtractEngine::conflicts(const ExtractJob& job) const {
    const std::size_t n = job.parts.size();
    const std::size_t folders = job.info.IsDirectory() ? n : n - 1;
    for (std::size_t i = 1; i <= folders; ++i)
        if (m_files.count(keyOf(job.parts, i))) return true;
    if (job.info.IsDirectory()) return false;
    const std::uint64_t key = keyOf(job.parts, n);
    return m_files.count(key) || m_folders.count(key);
}

void ExtractEngine::remember(const ExtractJob& job) {
    const std::size_t n = job.parts.size();
    const std::size_t folders = job.info.IsDirectory() ? n : n - 1;
    for (std::size_t i = 1; i <= folders; ++i) m_folders.insert(keyOf(job.parts, i));
    if (!job.info.IsDirectory()) m_files.insert(keyOf(job.parts, n));
}

void ExtractEngine::submit(ExtractJob job) {
    m_work.commitReady();
    if (conflicts(job) || m_files.size() + m_folders.size() >= kPathsRemembered) {
        // Two entries at touching paths run in the archive's order, as they would one by one.
        // The paths are forgotten once every entry handed out is done, also after a long run
        // without a conflict, so that memory does not grow with the entries.
        flush();
        m_work.finish();
        m_files.clear();
        m_folders.clear();
    }
    remember(job);
    const std::uint64_t bytes =
        std::max<std::uint64_t>(job.info.m_uUncomprSize, job.info.m_uComprSize);
    auto entry = std::make_shared<Entry>(*this, std::move(job));
    entry->live = m_pending.empty();
    entry->ticket = m_work.add(entry);
    m_pending.push_back(entry);
    if (bytes >= m_settings.tunables.batchBytes) {
        // A large entry streams on its own, without holding small ones back behind it.
        flush();
        m_batch.push_back(std::move(entry));
        flush();
        return;
    }
    m_batch.push_back(std::move(entry));
    m_batchBytes += bytes;
    if (m_batch.size() >= m_settings.tunables.batchEntries ||
        m_batchBytes >= m_settings.tunables.batchBytes)
        flush();
}

void ExtractEngine::flush() {
    if (m_batch.empty()) return;
    auto batch = std::make_shared<Batch>();
    batch->swap(m_batch);
    m_batchBytes = 0;
    m_work.post(batch->front()->ticket, [this, batch] { runBatch(*batch); });
}

void ExtractEngine::runBatch(const Batch& batch) {
    // The stored data of the whole batch in one read, when it lies together (as it does in an
    // archive written front to back); anything else is read entry by entry.
    std::uint64_t begin = UINT64_MAX, end = 0;
    for (const std::shared_ptr<Entry>& entry : batch) {
        const ExtractJob& job = entry->job;
        if (job.info.IsDirectory() || job.dataOffset == kNoLocalHeader) continue;
        begin = std::min(begin, job.dataOffset);
        end = std::max(end, job.dataOffset + job.info.m_uComprSize);
    }
    const bool together = begin < end && end - begin <= kPrefetchSpan && batch.size() > 1 &&
                          !m_work.stopped(batch.front()->ticket);
    unsigned char* const buffer =
        together ? prefetchBuffer().room(static_cast<std::size_t>(end - begin), kPrefetchSpan)
                 : nullptr;
    const bool prefetched =
        together && m_archive.readAt(begin, buffer, static_cast<std::size_t>(end - begin));
    std::unique_ptr<FolderCursor> cursor;
    {
        std::lock_guard lock(m_cursorMutex);
        if (!m_cursors.empty()) {
            cursor = std::move(m_cursors.back());
            m_cursors.pop_back();
        }
    }
    if (!cursor) cursor = std::make_unique<FolderCursor>();
    FolderCursor& folders = *cursor;
    // The entries are reported done together at the end of the batch: one wake of the job's
    // thread per batch instead of one per file. A failure is made known at once, so the entries
    // after it stop as soon as they look.
    std::vector<OrderedWork::Ticket> tickets;
    std::vector<std::exception_ptr> failures;
    tickets.reserve(batch.size());
    failures.reserve(batch.size());
    for (const std::shared_ptr<Entry>& entry : batch) {
        const ExtractJob& job = entry->job;
        const unsigned char* data =
            prefetched && !job.info.IsDirectory() && job.dataOffset != kNoLocalHeader
                ? buffer + (job.dataOffset - begin)
                : nullptr;
        tickets.push_back(entry->ticket);
        failures.push_back(m_work.runTicket(entry->ticket, [&] {
            Context context(*this, *entry, data, folders);
            m_runner(job, context);
        }));
    }
    {
        std::lock_guard lock(m_cursorMutex);
        m_cursors.push_back(std::move(cursor));
    }
    m_work.done(tickets, failures);
}

void ExtractEngine::promote(Entry& entry) {
    for (;;) {
        std::vector<std::uint64_t> blocks;
        {
            std::lock_guard lock(entry.mutex);
            if (entry.refused) return;
            if (entry.kept.empty()) {
                entry.live = true;
                return;
            }
            blocks.swap(entry.kept);
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (m_notify(blocks[i])) continue;
            std::lock_guard lock(entry.mutex);
            // Said to the entry's last block so far: if the worker never reports another, its
            // data was read to its end. If it does, it hears "stop" itself and ends its own way.
            entry.refused = i + 1 == blocks.size() && entry.kept.empty()
                                ? CZipException::abortedSafely
                                : CZipException::abortedAction;
            entry.kept.clear();
            return;
        }
    }
}

void ExtractEngine::committed(Entry& entry) {
    promote(entry);
    if (entry.refused) throw CZipException(entry.refused, entry.job.info.m_strName, 0);
    const ExtractJob& job = entry.job;
    if (job.info.IsDirectory() && !job.parts.empty() &&
        std::find(entry.madeFolders.begin(), entry.madeFolders.end(), job.parts.size() - 1) ==
            entry.madeFolders.end())
        m_listedFolders.insert(keyOf(job.parts, job.parts.size()));
    m_pending.pop_front();
    for (std::string& line : entry.skips) m_skipped.emplace_back(entry.job.index, std::move(line));
    entry.skips.clear();
    if (!m_pending.empty()) promote(*m_pending.front());
}

void ExtractEngine::removeMadeFolders(const ExtractJob& job,
                                      const std::vector<std::size_t>& made) noexcept {
    try {
        for (const std::size_t level : made) {
            if (level >= job.parts.size() || m_listedFolders.count(keyOf(job.parts, level + 1)))
                continue;
            m_madeLeft.push_back({job.targetFolder, job.targetDir,
                                  std::vector<std::string>(
                                      job.parts.begin(),
                                      job.parts.begin() + static_cast<std::ptrdiff_t>(level) + 1)});
        }
    } catch (...) {
        // Out of memory: the folders stay, as they did before they were to be removed.
    }
    std::stable_sort(
        m_madeLeft.begin(), m_madeLeft.end(),
        [](const MadeFolder& a, const MadeFolder& b) { return a.parts.size() > b.parts.size(); });
    // Only a folder that still holds something may empty later; one removed, gone or replaced is
    // done with.
    std::erase_if(m_madeLeft, [](const MadeFolder& folder) {
        const int kept = removeEmptyFolderBelow(folder.targetFolder, folder.parts,
                                                folder.parts.size(), folder.targetDir);
        return kept != ENOTEMPTY && kept != EEXIST;
    });
}

void ExtractEngine::finish(std::vector<std::pair<int, std::string>>& skippedOut) {
    auto handOver = [&] {
        for (auto& s : m_skipped) skippedOut.push_back(std::move(s));
        m_skipped.clear();
        m_pending.clear();
    };
    try {
        flush();
        m_work.finish();
    } catch (...) {
        m_batch.clear();
        m_batchBytes = 0;
        handOver();
        throw;
    }
    handOver();
}

}  // namespace zipkit
