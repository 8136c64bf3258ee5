#include "jobs/unzip_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "jobs/job_failure.h"
#include "jobs/path_helper.h"
#include "jobs/zip_archive_callback.h"
#include "zipkit/exceptions.h"
#include "zipkit/shown_name.h"
#include "zipkit/zip_archive.h"

namespace jobs {

namespace {

// The folder beside the archive that the entries go into, held open for the whole job. The folder
// above it, where the archive lies, is opened once by its path (a link on the way there is the
// user's choice); the target is made and opened below that descriptor without following a link,
// so nothing is ever written through a link at its name, and the kit works below the target's own
// descriptor: a link or a folder swapped in at its name afterwards leads nothing elsewhere.
class TargetFolder {
  public:
    // Makes the folder at `path` when nothing is there and opens it. Not open when the path names
    // no folder (empty, or nothing after the last "/"), when the folder above it cannot be opened
    // or the folder cannot be made, and when anything but a folder is at its name: a file, or a
    // link of any kind, which stays as it is.
    explicit TargetFolder(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        const std::string above = slash == std::string::npos ? "." : path.substr(0, slash);
        m_name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (m_name.empty()) return;
        m_above = ::open(above.empty() ? "/" : above.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_above < 0) return;
        struct stat st {};
        if (::fstatat(m_above, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return;
            if (::mkdirat(m_above, m_name.c_str(), 0777) == 0)
                m_made = true;
            else if (errno != EEXIST)
                return;
        }
        m_dir = ::openat(m_above, m_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    ~TargetFolder() {
        if (m_dir >= 0) ::close(m_dir);
        if (m_above >= 0) ::close(m_above);
    }
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

    bool isOpen() const { return m_dir >= 0; }
    int dir() const { return m_dir; }

    // Removes the folder when the job made it and it is empty: rmdir takes only an empty folder, so
    // nothing that was written, and no folder that was there before, goes. Only while its name
    // still holds the folder the job opened.
    void removeIfMadeAndEmpty() const {
        if (!m_made || m_dir < 0) return;
        struct stat opened {
        }, named{};
        if (::fstat(m_dir, &opened) != 0 ||
            ::fstatat(m_above, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            ::unlinkat(m_above, m_name.c_str(), AT_REMOVEDIR);
    }

  private:
    std::string m_name;
    int m_above = -1;
    int m_dir = -1;
    bool m_made = false;
};

// Refuses, before anything is written, an archive whose files would not fit on the target's
// file system: a small archive that unpacks to far more than the disk holds fills it otherwise.
void checkFreeSpace(const TargetFolder& target, const std::string& path, std::int64_t needed) {
    struct statvfs fs {};
    if (::fstatvfs(target.dir(), &fs) != 0) return;
    std::uint64_t available = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(fs.f_bavail),
                               static_cast<std::uint64_t>(fs.f_frsize), &available))
        return;  // more room than any archive can claim
    if (needed > 0 && static_cast<std::uint64_t>(needed) > available)
        throw CFileException(CFileException::diskFull, ENOSPC, path);
}

// The first entry from `from` on named `name`: the one a failure names. A name the archive holds
// twice leads back to its first, which is extracted again, harmlessly, in its order.
int firstNamed(const CZipArchive& zip, const std::string& name, int from) {
    for (int i = from; i < zip.GetCount(); ++i) {
        CZipFileHeader info;
        if (zip.GetFileInfo(info, i) && info.m_strName == name) return i;
    }
    return from;
}

// Extracts every entry from the first and closes the archive, asking `sink` for a password each
// time the kit refuses an encrypted entry (badPassword) and going on from that entry with the
// answer. Throws the kit's refusal itself when the sink gives up, and every other failure as it
// comes. Lines of entries declined before the archive had to be opened again go to `declined`.
void extractEntries(CZipArchive& zip, const std::string& archivePath, const TargetFolder& folder,
                    const std::string& target, JobSink& sink, std::vector<std::string>& declined) {
    bool passwordGiven = false;
    int from = 0;
    for (;;) {
        int i = from;
        try {
            for (; i < zip.GetCount() && !sink.isCancelled(); ++i)
                zip.ExtractFile(i, folder.dir(), target);
            zip.Close();
            return;
        } catch (const CZipException& e) {
            if (e.m_iCause != CZipException::badPassword) throw;
            std::optional<zipkit::Secret> password = sink.askPassword(archivePath, passwordGiven);
            if (!password) throw;
            zip.SetPassword(password->view());
            if (!passwordGiven) {
                // Without a password the kit refuses the entry before handing it out and stays
                // usable: the same entry is tried again.
                passwordGiven = true;
                from = i;
                continue;
            }
            // A wrong password may be found in an entry's data, after later entries were handed
            // out: the archive has failed, and it is opened again at the entry refused. Its
            // folders before that entry are made again for their modes and times, set at Close.
            from = firstNamed(zip, e.m_szFileName, from);
            for (const std::string& line : zip.GetSkippedEntries()) declined.push_back(line);
            zip.Close(CZipArchive::afAfterException);
            zip.Open(archivePath, CZipArchive::zipOpenReadOnly, 0);
            for (int j = 0; j < from; ++j) {
                CZipFileHeader info;
                if (zip.GetFileInfo(info, j) && info.IsDirectory())
                    zip.ExtractFile(j, folder.dir(), target);
            }
        }
    }
}

}  // namespace

std::vector<std::string> runUnzip(const UnzipRequest& request, JobSink& sink) {
    std::vector<std::string> lines;
    if (request.archivePath.empty()) return lines;

    const CPathHelper paths;
    const std::string& archivePath = request.archivePath;
    const std::string target = paths.GetTargetFolder(archivePath);
    const TargetFolder folder(target);
    if (!folder.isOpen()) {
        // A line of the report, not a box of its own: the job has failed, and the bar must not
        // be shown full as if it had not. A file or a link at the folder's name is refused as a
        // folder that cannot be made: it is the user's, and a link would lead the files elsewhere.
        lines.push_back("Unable to create folder: " + zipkit::shownName(target));
        return lines;
    }

    // The callback must outlive every use the archive makes of it, its close included.
    CZipArchiveCallback callback(sink);
    CZipArchive zip;
    zip.SetCallback(&callback, CZipActionCallback::cbAll);
    std::string failure;
    try {
        zip.SetNamesCharset(request.namesCharset);
        zip.Open(archivePath, CZipArchive::zipOpenReadOnly, 0);
        const int count = zip.GetCount();
        bool cancelled = false;
        std::int64_t total = 0;
        for (int i = 0; i < count; ++i) {
            if (sink.isCancelled()) {
                cancelled = true;
                break;
            }
            CZipFileHeader info;
            if (zip.GetFileInfo(info, i) && !info.IsDirectory()) {
                const auto size = static_cast<std::int64_t>(info.m_uUncomprSize);
                total += size;
                sink.addToTotal(size);
            }
        }
        if (!cancelled) {
            checkFreeSpace(folder, target, total);
            // Folder entries are extracted too: an empty folder is part of what the archive
            // holds.
            extractEntries(zip, archivePath, folder, target, sink, lines);
        }
        zip.Close();
    } catch (...) {
        failure = currentFailureLine(JobKind::unzip, archivePath);
    }
    for (const std::string& skipped : zip.GetSkippedEntries()) lines.push_back(skipped);
    if (!failure.empty()) {
        lines.push_back(failure);
        zip.Close(CZipArchive::afAfterException);
    }
    // A failed job (not an archive, missing, the first entry encrypted, cancelled) must not
    // leave behind an empty folder of its own making.
    if (!lines.empty()) folder.removeIfMadeAndEmpty();
    return lines;
}

}  // namespace jobs
