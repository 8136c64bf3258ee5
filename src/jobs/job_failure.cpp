#include "jobs/job_failure.h"

#include "zipkit/exceptions.h"
#include "zipkit/shown_name.h"

namespace jobs {

namespace {

const char* const kZipFailed = "Error trying to create Zip file.\r\n";

// Long enough for any ordinary path, short enough that the cause after it stays readable.
constexpr std::size_t kShownPathLimit = 400;

// `path` itself when it has at most `limit` bytes; otherwise its beginning and its end joined
// by "...", `limit` bytes in all, never cutting a UTF-8 character.
std::string ShortenMiddle(const std::string& path, std::size_t limit) {
    static const std::string kGap = "...";
    if (path.size() <= limit || limit < kGap.size() + 2) return path;
    const auto continuation = [&path](std::size_t i) {
        return i < path.size() && (static_cast<unsigned char>(path[i]) & 0xC0) == 0x80;
    };
    // A third of the room for the beginning (where the path starts), the rest for the end (the
    // item itself and the folders just above it).
    std::size_t headEnd = (limit - kGap.size()) / 3;
    std::size_t tailStart = path.size() - (limit - kGap.size() - headEnd);
    while (headEnd > 0 && continuation(headEnd)) --headEnd;
    while (continuation(tailStart)) ++tailStart;
    return path.substr(0, headEnd) + kGap + path.substr(tailStart);
}

// A failure in one entry (damage, a wrong CRC, a stop while it was written) names that entry, as
// the lines of skipped entries name theirs ("Skipped "NAME": ..."): its file is removed, and the
// user must be able to tell which one is missing. The kit names the archive itself by its path,
// or not at all, when the damage is in its directory: those lines stay as they are.
std::string unzipLine(const CZipException& e, const std::string& archivePath) {
    if (e.m_iCause == CZipException::badPassword) return "The file is password protected";
    const bool inAnEntry = !e.m_szFileName.empty() && e.m_szFileName != archivePath;
    if (inAnEntry) return "\"" + zipkit::shownName(e.m_szFileName) + "\": " + e.GetErrorMessage();
    return e.GetErrorMessage();
}

}  // namespace

std::string currentFailureLine(JobKind kind, const std::string& archivePath) {
    const bool zip = kind == JobKind::zip;
    try {
        throw;
    } catch (const CZipException& e) {
        if (zip) return kZipFailed + e.GetErrorMessage();
        return unzipLine(e, archivePath);
    } catch (const CFileException& e) {
        if (!zip) return e.GetErrorMessage();
        // A path thousands of bytes long, deep in a tree being zipped, would push the cause out
        // of the line.
        CFileException shown = e;
        shown.m_strFileName = ShortenMiddle(e.m_strFileName, kShownPathLimit);
        return kZipFailed + shown.GetErrorMessage();
    } catch (...) {
        return (zip ? "Unknown error trying to create " : "Unknown error trying to process ") +
               archivePath;
    }
}

}  // namespace jobs
