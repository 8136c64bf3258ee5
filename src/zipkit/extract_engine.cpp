/*
 * Extracts entries on a worker pool while keeping the effect of a one-by-one run: entries at
 * touching paths do not overlap, progress is heard in index order, and after a failure the files
 * of later entries are removed. submit groups jobs into batches, flush posts them, and runBatch
 * calls the runner for each job with a borrowed libzip reader. m_mutex guards what the workers
 * share; m_batch, m_files and m_folders belong to the submitting thread. Jobs must come in rising
 * index order, and finish must be called to send the last batch and report a failure.
 */
#include "extract_engine.h"

#include "safe_folders.h"
#include "tunables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "zipkit/exceptions.h"

namespace zipkit {

namespace {

std::string keyOf(const std::vector<std::string>& parts, std::size_t count) {
    std::string key;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) key += '/';
        key += parts[i];
    }
    return key;
}

// Removes the file or link at `parts` below `folder`, walking without following links.
void removeBelow(const std::string& folder, const std::vector<std::string>& parts) {
    // Without this, size() - 1 below would wrap for an empty path.
    if (parts.empty()) return;
    const Fd dir = openFolderBelow(folder, parts, parts.size() - 1);
    if (!dir.valid()) return;
    struct stat st;
    if (fstatat(dir.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(st.st_mode))
        unlinkat(dir.get(), parts.back().c_str(), 0);
}

}  // namespace

struct ExtractEngine::Reader {
    zip_t* za = nullptr;
    ~Reader() {
        if (za) zip_discard(za);
    }
};

class ExtractEngine::Context : public ExtractContext {
  public:
    Context(ExtractEngine& engine, const ExtractJob& job, Reader& reader)
        : m_engine(engine), m_job(job), m_reader(reader) {}
    bool stopRequested() const override {
        // A failure at entry 7 stops entry 9 but not entry 5, which comes before it and may itself
        // still fail.
        return m_engine.m_abandon.load(std::memory_order_relaxed) ||
               m_engine.m_firstFailure.load(std::memory_order_relaxed) < m_job.index;
    }
    void created() override { m_created = true; }
    void skip(std::string line) override {
        std::lock_guard lock(m_engine.m_mutex);
        // The index lets finish drop the lines of entries after the failed one.
        m_engine.m_skipped.emplace_back(m_job.index, std::move(line));
    }
    zip_t* archive() override { return m_reader.za; }
    bool progress(std::uint64_t n) override {
        std::unique_lock lock(m_engine.m_mutex);
        // flush adds the index before it posts the batch, and it stays until the entry is marked
        // ended, so this finds it.
        auto it = m_engine.m_heard.find(m_job.index);
        if (it != m_engine.m_heard.begin()) {
            it->second.blocks.push_back(n);
            return true;
        }
        // First in line: blocks kept while an earlier entry ran are heard before this one.
        std::vector<std::uint64_t> kept = std::move(it->second.blocks);
        it->second.blocks.clear();
        // The callback runs without the lock here; the order holds because this entry stays first
        // until runBatch marks it ended.
        lock.unlock();
        for (std::uint64_t k : kept)
            if (!m_engine.m_notify(k)) return false;
        return m_engine.m_notify(n);
    }
    bool wasCreated() const { return m_created; }

  private:
    ExtractEngine& m_engine;
    const ExtractJob& m_job;
    Reader& m_reader;
    bool m_created = false;
};

ExtractEngine::ExtractEngine(WorkPool& pool, const ArchiveBytes& archive, std::string archivePath,
                             Runner runner, Notify notify)
    : m_pool(pool),
      m_archive(archive),
      m_path(std::move(archivePath)),
      m_runner(std::move(runner)),
      m_notify(std::move(notify)) {
    // Every reader is made now, before any entry is extracted, so all of them read the central
    // directory the caller's own object read.
    for (unsigned i = 0; i < m_pool.size(); ++i) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src = m_archive.makeSource(&error);
        if (!src) throw CMemoryException();
        auto reader = std::make_unique<Reader>();
        reader->za = zip_open_from_source(src, ZIP_RDONLY, &error);
        if (!reader->za) {
            zip_source_free(src);
            const int code = zip_error_code_zip(&error);
            const int system = zip_error_code_system(&error);
            zip_error_fini(&error);
            throwZipError(code, system, m_path);
        }
        zip_error_fini(&error);
        m_freeReaders.push_back(std::move(reader));
    }
}

ExtractEngine::~ExtractEngine() {
    // Tasks use this object, so it must outlive them; the flag makes them pass over entries not
    // yet started.
    m_abandon.store(true);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_tasksInFlight == 0; });
}

// With file a/b remembered, a/b/c conflicts and so does another a/b, but a/d does not: sharing a
// folder is no conflict. A file job needs at least one part, or n - 1 would wrap.
bool ExtractEngine::conflicts(const ExtractJob& job) const {
    const std::size_t n = job.parts.size();
    const std::size_t folders = job.info.IsDirectory() ? n : n - 1;
    for (std::size_t i = 1; i <= folders; ++i)
        if (m_files.count(keyOf(job.parts, i))) return true;
    if (job.info.IsDirectory()) return false;
    const std::string key = keyOf(job.parts, n);
    return m_files.count(key) || m_folders.count(key);
}

void ExtractEngine::remember(const ExtractJob& job) {
    const std::size_t n = job.parts.size();
    const std::size_t folders = job.info.IsDirectory() ? n : n - 1;
    for (std::size_t i = 1; i <= folders; ++i) m_folders.insert(keyOf(job.parts, i));
    if (!job.info.IsDirectory()) m_files.insert(keyOf(job.parts, n));
}

void ExtractEngine::rethrowIfFailed() {
    if (m_firstFailure.load() == INT32_MAX) return;
    std::vector<std::pair<int, std::string>> ignored;
    finish(ignored);
}

void ExtractEngine::submit(ExtractJob job) {
    rethrowIfFailed();
    if (conflicts(job)) {
        // Two entries at touching paths run in the archive's order, as they would one by one.
        flush();
        std::unique_lock lock(m_mutex);
        waitIdle(lock);
        lock.unlock();
        rethrowIfFailed();
        // All earlier jobs are done by now, so a later job can conflict only with this one or
        // those after it.
        m_files.clear();
        m_folders.clear();
    }
    remember(job);
    const std::uint64_t bytes =
        std::max<std::uint64_t>(job.info.m_uUncomprSize, job.info.m_uComprSize);
    if (bytes >= tunables().batchBytes) {
        // A large entry streams on its own, without holding small ones back behind it.
        flush();
        // The flush before this puts earlier entries into m_heard first, so that their progress is
        // heard first.
        m_batch.push_back(std::move(job));
        flush();
        return;
    }
    m_batch.push_back(std::move(job));
    // The limit is tested after adding: with a limit of 1000, jobs of 400, 400 and 300 bytes leave
    // as one batch of 1100.
    m_batchBytes += bytes;
    if (m_batch.size() >= tunables().batchEntries || m_batchBytes >= tunables().batchBytes) flush();
}

void ExtractEngine::flush() {
    if (m_batch.empty()) return;
    std::unique_lock lock(m_mutex);
    // Enough to keep every worker busy while the next batch is being filled, no more: memory and
    // the window after a failure stay small.
    m_changed.wait(lock, [this] { return m_tasksInFlight < m_pool.size() + 1; });
    // Counted before the batch is posted, so that waitIdle and the destructor cannot miss it.
    ++m_tasksInFlight;
    lock.unlock();
    auto batch = std::make_shared<std::vector<ExtractJob>>(std::move(m_batch));
    m_batch.clear();
    m_batchBytes = 0;
    const int first = batch->front().index;
    lock.lock();
    m_running.insert(first);
    for (const ExtractJob& job : *batch) m_heard[job.index];
    lock.unlock();
    m_pool.post([this, batch, first] {
        runBatch(*batch);
        std::lock_guard guard(m_mutex);
        m_running.erase(m_running.find(first));
        // Whatever lies before every running entry can no longer be undone by a failure.
        if (m_firstFailure.load() == INT32_MAX) {
            // With batches from 40 and 60 still running, outcomes below 40 go: a new failure can
            // only be at 40 or later, and undoAfter removes only what lies after the failure.
            const int low = m_running.empty() ? INT32_MAX : *m_running.begin();
            std::erase_if(m_outcomes, [low](const Outcome& o) { return o.index < low; });
        }
        --m_tasksInFlight;
        // Notified under the lock, so a waiting destructor cannot go on until this task has
        // released it.
        m_changed.notify_all();
    });
}

void ExtractEngine::runBatch(std::vector<ExtractJob>& batch) {
    std::unique_ptr<Reader> reader;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_freeReaders.empty(); });
        reader = std::move(m_freeReaders.back());
        m_freeReaders.pop_back();
    }
    for (const ExtractJob& job : batch) {
        Context context(*this, job, *reader);
        if (context.stopRequested()) {
            std::unique_lock lock(m_mutex);
            // An entry passed over must still be marked, or it would stay first in m_heard and
            // hold back the progress of those after it.
            m_heard[job.index].ended = true;
            advanceHeard(lock);
            continue;
        }
        std::exception_ptr failure;
        try {
            m_runner(job, context);
        } catch (...) {
            failure = std::current_exception();
        }
        std::unique_lock lock(m_mutex);
        // Recorded even if the runner threw, since an earlier entry may yet fail and this file
        // must then be removed.
        if (context.wasCreated())
            m_outcomes.push_back({job.index, true, job.parts, job.targetFolder});
        // This must come before advanceHeard, which drops the progress of entries after the first
        // failure.
        if (failure) fail(job.index, failure);
        m_heard[job.index].ended = true;
        advanceHeard(lock);
    }
    std::lock_guard lock(m_mutex);
    m_freeReaders.push_back(std::move(reader));
    m_changed.notify_all();
}

// Keeps the failure with the lowest index: after one at 12, a failure at 7 replaces it and one at
// 9 does not. A second failure of the same entry is ignored. The caller holds m_mutex.
void ExtractEngine::fail(int index, const std::exception_ptr& failure) {
    if (index < m_firstFailure.load()) {
        m_failure = failure;
        // Later entries see this at their next block and stop.
        m_firstFailure.store(index);
    }
}

void ExtractEngine::advanceHeard(std::unique_lock<std::mutex>& lock) {
    // Entries that ended while an earlier one ran are heard now, in order. The callback runs
    // under the lock: it is short by contract, and this keeps the order.
    while (!m_heard.empty() && m_heard.begin()->second.ended) {
        const int index = m_heard.begin()->first;
        std::vector<std::uint64_t> kept = std::move(m_heard.begin()->second.blocks);
        m_heard.erase(m_heard.begin());
        if (index > m_firstFailure.load()) continue;  // undone: never heard of
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (!m_notify(kept[i])) {
                // If three blocks were kept, a false answer to the third gives abortedSafely, and
                // to the first or second abortedAction.
                const int cause = i + 1 == kept.size() ? CZipException::abortedSafely
                                                       : CZipException::abortedAction;
                fail(index, std::make_exception_ptr(CZipException(cause, {}, 0)));
                break;
            }
        }
    }
    (void)lock;
}

void ExtractEngine::waitIdle(std::unique_lock<std::mutex>& lock) {
    m_changed.wait(lock, [this] { return m_tasksInFlight == 0; });
}

void ExtractEngine::undoAfter(int index) {
    // With the failure at 7, files made by entries 5 and 7 stay and the one made by 9 goes;
    // folders are left in place.
    for (const Outcome& o : m_outcomes)
        if (o.index > index && o.created) removeBelow(o.targetFolder, o.parts);
}

void ExtractEngine::finish(std::vector<std::pair<int, std::string>>& skippedOut) {
    if (m_firstFailure.load() == INT32_MAX) flush();
    m_batch.clear();
    std::unique_lock lock(m_mutex);
    // No worker may still be creating files when undoAfter runs.
    waitIdle(lock);
    const int first = m_firstFailure.load();
    std::vector<std::pair<int, std::string>> skipped;
    skipped.swap(m_skipped);
    // skippedOut is filled even when this call ends by throwing.
    for (auto& s : skipped)
        if (s.first <= first) skippedOut.push_back(std::move(s));
    if (first == INT32_MAX) {
        m_outcomes.clear();
        return;
    }
    undoAfter(first);
    m_outcomes.clear();
    // m_firstFailure stays set, so a later submit or finish throws this again.
    std::rethrow_exception(m_failure);
}

}  // namespace zipkit
