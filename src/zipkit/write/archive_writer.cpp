// Writing. Each source is read once, while it is added: the pack pipeline compresses it on the
// work pool (libdeflate for files read whole, zlib pieces joined into one stream for larger
// ones), and the results come back in the order of the items, each written at once into the
// temporary archive: local header, then data, the header's sizes and CRC patched in place when a
// large file's last piece is in. The central records wait for the end, as the walk's listing
// waits for the adding, past a bound in a temporary file (spill_file.h). Memory stays bounded by
// the pipeline's limits and those bounds, whatever the number of entries; progress and failures
// come while the files are added, and the archive takes its path only once it is complete.
#include "zipkit/write/archive_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "zipkit/exceptions.h"
#include "zipkit/format/entry_names.h"
#include "zipkit/fs/safe_folders.h"
#include "zipkit/tree_walk.h"

namespace zipkit {

namespace {

constexpr std::uint64_t kStoreBelow = 5;

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string trimTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// What an entry takes from its item's stat: the time, and the mode with the MS-DOS bits.
void takeStat(format::EntryFields& fields, const EntryClock& clock, const struct stat& st,
              bool isDir) {
    fields.dosTime = clock.dosDateTime(st.st_mtime);
    fields.unixTime = EntryClock::extendedTime(st.st_mtime);
    const std::uint32_t dos = (isDir ? 0x10u : 0u) | ((st.st_mode & 0222) == 0 ? 0x01u : 0u);
    fields.external = (static_cast<std::uint32_t>(st.st_mode) << 16) | dos;
}

}  // namespace

// One entry's records, as its data comes from the pipeline.
class ArchiveWriter::EntryOutput : public PackOutput {
  public:
    EntryOutput(ArchiveOut& out, const ActionNotifier& notifier, const EntryClock& clock,
                format::EntryFields fields, std::string name, bool notifyAfter)
        : m_out(out),
          m_notifier(notifier),
          m_clock(clock),
          m_fields(fields),
          m_name(std::move(name)),
          m_notifyAfter(notifyAfter) {
        m_fields.name = m_name;
    }

    void begin(const PackedEntry& e, bool final) override {
        m_fields.method = e.method;
        m_fields.crc = final ? e.crc : 0;
        m_fields.compSize = final ? e.compSize : 0;
        m_fields.size = final ? e.size : 0;
        // A header too small for the sizes could not be patched: a file that may pass 4 GiB
        // gets room for them from the start.
        m_fields.zip64Local = final ? format::sizesNeedZip64(e.compSize, e.size, m_out.zip64())
                                    : format::sizesNeedZip64(e.size, e.size, m_out.zip64());
        m_out.beginEntry(m_fields);
    }
    void write(const unsigned char* data, std::size_t size) override {
        if (size > 0) m_out.writeData(data, size);
    }
    void end(const PackedEntry& e) override {
        m_fields.crc = e.crc;
        m_fields.compSize = e.compSize;
        m_fields.size = e.size;
        // Only a file that grew past 4 GiB while it was read gets here.
        if (!m_fields.zip64Local && format::sizesNeedZip64(e.compSize, e.size, m_out.zip64()))
            throw CZipException(CZipException::tooLongData, m_name, 0);
        m_out.endEntry(m_fields);
        if (m_notifyAfter && !m_notifier.notify(CZipActionCallback::cbAdd, 0))
            throw CZipException(CZipException::abortedSafely, m_name, 0);
    }
    void restart() override { m_out.dropEntry(); }
    // A file opened on the pool: its time and mode are those of the descriptor, as for a file
    // opened by the adding thread.
    void stated(const struct stat& st) override { takeStat(m_fields, m_clock, st, false); }

  private:
    ArchiveOut& m_out;
    const ActionNotifier& m_notifier;
    const EntryClock& m_clock;
    format::EntryFields m_fields;
    std::string m_name;
    bool m_notifyAfter;
};

ArchiveWriter::ArchiveWriter(const std::string& path, const ActionNotifier& notifier,
                             const KitSettings& settings)
    : m_path(path), m_notifier(notifier), m_settings(settings) {
    checkTunables(m_settings.tunables);
    // Nothing already on disk is left out of the archive: the archive itself only takes its
    // path at Close, after every item has been read.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        CFileException::ThrowErrno(EISDIR, path);
    // The temporary file doubles as the proof that the folder lets files be created there.
    m_out = std::make_unique<ArchiveOut>(
        path, settings.zip64Always ? format::Zip64::always : format::Zip64::whereNeeded,
        settings.tunables.spillAfter);
}

ArchiveWriter::~ArchiveWriter() { discard(); }

void ArchiveWriter::requireOpen() const {
    if (!m_out) throw CZipException(CZipException::internalError, m_path, 0);
}

WorkPool& ArchiveWriter::workers() {
    if (!m_pool) m_pool = std::make_unique<WorkPool>();
    return *m_pool;
}

int ArchiveWriter::count() const { return m_out ? static_cast<int>(m_out->entries()) : 0; }

void ArchiveWriter::setRoot(const std::string& root) {
    std::string r = root;
    while (!r.empty() && (r.back() == '/' || r.back() == '\\')) r.pop_back();
    m_root = r;
}

void ArchiveWriter::discard() noexcept {
    m_pool.reset();
    m_out.reset();
}

void ArchiveWriter::finish() {
    if (!m_out) return;
    // Only the directory is left to write: a few bytes per entry, no copy of any data.
    std::unique_ptr<ArchiveOut> out = std::move(m_out);
    m_pool.reset();
    out->commit();
}

bool ArchiveWriter::addItem(const WalkItem& item, const std::string& path, const std::string& name,
                            int level, int smartLevel) {
    PackPipeline pipeline(workers(), m_settings.tunables, [this](std::uint64_t n) {
        return m_notifier.notify(CZipActionCallback::cbAdd, n);
    });
    const bool added = queueItem(pipeline, item, true, path, name, level, smartLevel, false, {});
    pipeline.finish();
    return added;
}

bool ArchiveWriter::queueItem(PackPipeline& pipeline, const WalkItem& item, bool follow,
                              const std::string& path, const std::string& name, int level,
                              int smartLevel, bool listed, PackPipeline::Folder folder) {
    if (item.kind == WalkKind::other) return false;
    struct stat st = item.st;
    const bool isDir = item.kind == WalkKind::folder;
    const bool isLink = item.kind == WalkKind::link;
    // Opened, stated and read on the pool, found through the folder it lies in.
    const bool byName = folder && !isDir && !isLink;

    std::string entryName = name;
    if (isDir && (entryName.empty() || entryName.back() != '/')) entryName += '/';
    if (entryName.empty() || entryName == "/") return false;
    if (entryName.size() > 0xFFFF) throw CZipException(CZipException::tooLongData, entryName, 0);
    m_notifier.init(CZipActionCallback::cbAdd, entryName, path);

    // Opened relative to its folder, so the depth of the tree does not matter, and without
    // blocking, so a file replaced by a FIFO since the walk saw it cannot stall the job.
    Fd fd;
    int openError = 0;
    if (!isDir && !isLink && !byName) {
        fd = openFileToRead(item.dirFd, item.name.c_str(), follow, st);
        if (!fd.valid()) {
            openError = errno;
            if (listed && openError == ENOENT) return true;
        }
    }

    format::EntryFields fields;
    fields.flags = wantsUtf8Flag(entryName) ? 0x0800 : 0;
    if (!byName) takeStat(fields, m_clock, st, isDir);
    auto out = std::make_unique<EntryOutput>(*m_out, m_notifier, m_clock, fields,
                                             std::move(entryName), listed && !isDir);

    const int effective = level < 0 ? 6 : std::min(level, 9);
    const std::uint64_t storeBelow = smartLevel != 0 ? kStoreBelow : 0;
    if (isLink) {
        pipeline.addReady(item.linkTarget, std::move(out));
    } else if (isDir) {
        pipeline.addReady(std::string(), std::move(out));
    } else if (byName) {
        pipeline.addFileAt(std::move(folder), item.name, follow, path,
                           static_cast<std::uint64_t>(st.st_size), effective, effective > 0,
                           storeBelow, std::move(out));
    } else {
        const bool compress = effective > 0 && static_cast<std::uint64_t>(st.st_size) >= storeBelow;
        pipeline.addFile(fd.release(), openError, path, st, effective, compress, std::move(out));
    }
    return true;
}

namespace {

// The entry name of `path`: relative to `root` when below it; with no root, the path without its
// leading "/"; otherwise the item's own name.
std::string entryNameFor(const std::string& root, const std::string& rawPath, bool fullPath) {
    const std::string path = trimTrailingSlashes(rawPath);
    auto stripLeading = [](std::string p) {
        p.erase(
            0, p.find_first_not_of('/') == std::string::npos ? p.size() : p.find_first_not_of('/'));
        return p;
    };
    if (fullPath) return stripLeading(path);
    if (!root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/')
        return stripLeading(path.substr(root.size()));
    if (root.empty()) return stripLeading(path);
    return lastComponent(path);
}

}  // namespace

bool ArchiveWriter::addFile(const std::string& path, int level, bool fullPath, int smartLevel) {
    requireOpen();
    // The item chosen is what a link to it points to.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) CFileException::ThrowErrno(errno, path);
    const WalkKind kind = S_ISDIR(st.st_mode)   ? WalkKind::folder
                          : S_ISREG(st.st_mode) ? WalkKind::file
                                                : WalkKind::other;
    // A FIFO, socket or device holds nothing an archive can keep; refusing it keeps an empty
    // archive from replacing an older one.
    if (kind == WalkKind::other) CFileException::ThrowErrno(EINVAL, path);
    const std::string noTarget;
    const WalkItem item{kind, AT_FDCWD, path, path, st, noTarget, 0};
    if (kind == WalkKind::file)
        m_notifier.total(CZipActionCallback::cbAdd, static_cast<std::uint64_t>(st.st_size));
    return addItem(item, path, entryNameFor(m_root, path, fullPath), level, smartLevel);
}

bool ArchiveWriter::addFiles(const std::string& dir, ZipArchiveLib::CFileFilter& filter,
                             bool bRecursive, int level, bool bSkipInitialPath, int smartLevel) {
    requireOpen();
    const std::string top = trimTrailingSlashes(dir);
    const std::string base = top == "/" ? top : top + "/";
    // Names are the walk's relative paths behind the top's own name relative to the root (or,
    // outside the root, behind the top's last component).
    std::string prefix;
    if (!bSkipInitialPath && top != m_root) prefix = entryNameFor(m_root, top, false);
    if (!prefix.empty()) prefix += '/';

    // The archive being written may lie in the tree (when the file system cannot make it
    // anonymous): it never goes into itself.
    const struct stat& self = m_out->fileStat();
    const auto taken = [&](const WalkItem& item) {
        if (item.st.st_dev == self.st_dev && item.st.st_ino == self.st_ino) return false;
        if (item.kind == WalkKind::folder)
            return bRecursive && filter.Evaluate(base + item.relPath, true);
        return item.kind != WalkKind::other && filter.Evaluate(base + item.relPath, false);
    };

    // One walk: it lists what will be added, so the callback hears the total before any data
    // is read, and the adding then goes down the listing (listTree, addListed).
    SpillFile listing(parentOf(m_path), m_path, m_settings.tunables.spillAfter);
    const std::uint64_t total = listTree(top, taken, listing);
    m_notifier.total(CZipActionCallback::cbAdd, total);

    // Every folder gets an entry of its own, before its contents, so its mode and time travel
    // with it and an extractor has made it before anything goes in.
    PackPipeline pipeline(workers(), m_settings.tunables, [this](std::uint64_t n) {
        return m_notifier.notify(CZipActionCallback::cbAdd, n);
    });
    bool all = true;
    try {
        all = addListed(pipeline, top, base, prefix, listing, level, smartLevel);
    } catch (...) {
        // A failure of an earlier item, still in the works, comes first.
        pipeline.finish();
        throw;
    }
    pipeline.finish();
    return all;
}

// The walk's own rules hold for the listing: links are never followed below the top, and what
// the archive makes of each item (WalkKind) is decided here, once. Files are counted for cbCount
// as they are listed; a callback that does not take the count still hears of each 256 files, with
// 0 bytes, so that a stop is heard while a large tree is listed.
std::uint64_t ArchiveWriter::listTree(const std::string& top,
                                      const std::function<bool(const WalkItem&)>& taken,
                                      SpillFile& listing) {
    const bool count = m_notifier.wants(CZipActionCallback::cbCount);
    const int checkType = count ? CZipActionCallback::cbCount : CZipActionCallback::cbAdd;
    std::uint64_t files = 0;
    std::uint64_t total = 0;
    const auto heard = [&](std::uint64_t n) {
        if (!m_notifier.notify(checkType, count ? n : 0))
            throw CZipException(CZipException::abortedAction, top, 0);
    };
    walkTree(
        top, false,
        [&](const WalkItem& item) {
            if (!taken(item))
                return item.kind == WalkKind::folder ? WalkStep::skipFolder : WalkStep::next;
            const bool link = item.kind == WalkKind::link;
            Listed listed;
            listed.kind = static_cast<std::uint32_t>(item.kind);
            listed.mode = item.st.st_mode;
            listed.mtime = item.st.st_mtime;
            listed.size = static_cast<std::uint64_t>(item.st.st_size);
            listed.pathLength = static_cast<std::uint32_t>(item.relPath.size() +
                                                           (link ? 1 + item.linkTarget.size() : 0));
            listing.append(&listed, sizeof listed);
            listing.append(item.relPath.data(), item.relPath.size());
            if (link) {
                listing.append("", 1);
                listing.append(item.linkTarget.data(), item.linkTarget.size());
            }
            if (item.kind == WalkKind::file || item.kind == WalkKind::linkedFile)
                total += listed.size;
            if (item.kind != WalkKind::folder && ++files % 256 == 0) heard(256);
            return WalkStep::next;
        },
        WalkStat::all,
        [this](std::size_t parts, const std::function<void(std::size_t)>& work) {
            // The pool has nothing else to do until the listing is done: the stats, most of the
            // walk on a tree of small files, share the cores.
            workers().runParts(parts, work);
        });
    if (count && files % 256 != 0) heard(files % 256);
    return total;
}

// Each item is opened relative to its folder, reached from the top one component at a time
// without following a link (safe_folders.h), so depth does not matter and a folder replaced by a
// link since it was listed leads nowhere. What vanished since it was listed is passed over, as
// the walk passes over what vanishes while it runs.
bool ArchiveWriter::addListed(PackPipeline& pipeline, const std::string& top,
                              const std::string& base, const std::string& prefix,
                              SpillFile& listing, int level, int smartLevel) {
    FolderCursor folders;
    std::vector<std::string> parts;
    std::string path;
    // The folder of the files queued by name last, shared by their items until each is read.
    PackPipeline::Folder folder;
    std::string folderPath;
    bool all = true;
    listing.rewind();
    for (Listed listed; listing.read(&listed, sizeof listed);) {
        path.resize(listed.pathLength);
        if (!listing.read(path.data(), path.size()))
            throw CZipException(CZipException::internalError, m_path, 0);
        const std::size_t end = path.find('\0');
        const std::string relPath = path.substr(0, end);
        const std::string linkTarget =
            end == std::string::npos ? std::string() : path.substr(end + 1);
        const auto kind = static_cast<WalkKind>(listed.kind);
        parts.clear();
        for (std::size_t at = 0; at <= relPath.size();) {
            const std::size_t slash = std::min(relPath.find('/', at), relPath.size());
            parts.push_back(relPath.substr(at, slash - at));
            at = slash + 1;
        }
        const FolderCursor::Result reached = folders.walk(top, parts, parts.size() - 1, false);
        if (reached.stop == FolderWalk::Stop::notAFolder ||
            (reached.stop == FolderWalk::Stop::failed && reached.error == ENOENT))
            continue;
        if (reached.stop == FolderWalk::Stop::failed) {
            std::string where = top;
            for (std::size_t i = 0; i <= reached.at && i < parts.size(); ++i)
                where += "/" + parts[i];
            CFileException::ThrowErrno(reached.error, reached.at == SIZE_MAX ? top : where);
        }
        struct stat st {};
        st.st_mode = listed.mode;
        st.st_mtime = listed.mtime;
        st.st_size = static_cast<off_t>(listed.size);
        const WalkItem item{kind, reached.dir, parts.back(),    relPath,
                            st,   linkTarget,  parts.size() - 1};
        // Files read whole are opened on the pool, by name in a descriptor of their folder that
        // lives as long as the pool needs it (the cursor's own moves on with the next folder).
        PackPipeline::Folder in;
        if ((kind == WalkKind::file || kind == WalkKind::linkedFile) &&
            listed.size <= m_settings.tunables.wholeLimit) {
            const std::size_t slash = relPath.rfind('/');
            const std::string_view parent(relPath.data(), slash == std::string::npos ? 0 : slash);
            if (!folder || parent != folderPath) {
                const int copy = fcntl(reached.dir, F_DUPFD_CLOEXEC, 0);
                // Without a descriptor to spare the file is opened here, and fails as it will.
                folder = copy >= 0 ? std::make_shared<const Fd>(copy) : nullptr;
                folderPath.assign(parent);
            }
            in = folder;
        }
        all = queueItem(pipeline, item, item.kind == WalkKind::linkedFile, base + relPath,
                        prefix + relPath, level, smartLevel, true, std::move(in)) &&
              all;
    }
    return all;
}

}  // namespace zipkit
