// Writing one archive: the file it is written into, the names and records given to what is added
// and the finishing or discarding of the archive. CZipArchive makes one for Open(zipCreate) and
// forwards its writing members here; used from the thread that owns the CZipArchive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zipkit/base/action_notifier.h"
#include "zipkit/base/kit_settings.h"
#include "zipkit/file_filter.h"
#include "zipkit/format/entry_times.h"
#include "zipkit/threads/work_pool.h"
#include "zipkit/tree_walk.h"
#include "zipkit/write/archive_out.h"
#include "zipkit/write/pack_pipeline.h"
#include "zipkit/write/spill_file.h"

namespace zipkit {

class ArchiveWriter {
  public:
    // Prepares a new archive at `path`, throwing what Open(zipCreate) documents. `notifier` must
    // outlive the writer.
    ArchiveWriter(const std::string& path, const ActionNotifier& notifier,
                  const KitSettings& settings);
    // Discards an archive still being written.
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    bool isOpen() const { return m_out != nullptr; }
    // The entries added so far.
    int count() const;

    void setRoot(const std::string& root);
    const std::string& root() const { return m_root; }

    // CZipArchive::AddNewFile and AddNewFiles; both throw CZipException internalError once the
    // archive is finished or discarded.
    bool addFile(const std::string& path, int level, bool fullPath, int smartLevel);
    bool addFiles(const std::string& dir, ZipArchiveLib::CFileFilter& filter, bool recursive,
                  int level, bool skipInitialPath, int smartLevel);

    // Close(afNoException): writes the central directory and puts the archive at its path. On
    // failure nothing is left behind, the writer is closed, and the failure is thrown.
    void finish();
    // Close(afAfterException): nothing is written and nothing is left behind.
    void discard() noexcept;

  private:
    class EntryOutput;

    void requireOpen() const;
    WorkPool& workers();
    bool addItem(const WalkItem& item, const std::string& path, const std::string& name, int level,
                 int smartLevel);
    // One item of the tree between the walk that lists it and its adding: what it is, and what
    // the walk saw that the entry needs (a folder's or link's mode and time; a file's size, for
    // the total, as files are stated again when opened). In the listing it is followed by its
    // path below the top (for a link, then a NUL and the link's target). Names only, no data,
    // and spilled to a temporary file past a bound, so a tree of millions of items costs disk,
    // not memory.
    struct Listed {
        std::uint64_t size = 0;
        std::int64_t mtime = 0;
        std::uint32_t mode = 0;
        std::uint32_t pathLength = 0;
        std::uint32_t kind = 0;  // a WalkKind
        std::uint32_t unused = 0;
    };
    // Appends the items taken to `listing`; answers the total size of the files among them.
    std::uint64_t listTree(const std::string& top,
                           const std::function<bool(const WalkItem&)>& taken, SpillFile& listing);
    bool addListed(PackPipeline& pipeline, const std::string& top, const std::string& base,
                   const std::string& prefix, SpillFile& listing, int level, int smartLevel);
    // `follow`: the item may be reached through a link (the selection, a link leading outside).
    // `listed`: an item of AddNewFiles' listing: one 0 notification after each file, and a file
    // gone since it was listed is passed over (true), as the walk passes over what vanishes.
    // `folder`: a regular file is opened on the pool, by its name in that folder.
    bool queueItem(PackPipeline& pipeline, const WalkItem& item, bool follow,
                   const std::string& path, const std::string& name, int level, int smartLevel,
                   bool listed, PackPipeline::Folder folder);

    const std::string m_path;
    const ActionNotifier& m_notifier;
    const KitSettings m_settings;
    // Entries are written into it in the order they are added, each as its turn comes.
    std::unique_ptr<ArchiveOut> m_out;
    const EntryClock m_clock;
    // Names of items added are relative to it.
    std::string m_root;
    // The threads that compress; made at first use, joined when the archive is closed.
    std::unique_ptr<WorkPool> m_pool;
};

}  // namespace zipkit
