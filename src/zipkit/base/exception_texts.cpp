// Every text a user reads for a failure of the kit: one table per exception class, and the
// kit's own wording of errno values, so a change of wording is made here and nowhere else.
#include <cstring>

#include "zipkit/exceptions.h"
#include "zipkit/shown_name.h"

namespace {

std::string fillPath(const char* format, const std::string& path) {
    std::string text = format;
    const std::string name = path.empty() ? "an unnamed file" : zipkit::shownName(path);
    if (auto pos = text.find("%1"); pos != std::string::npos) text.replace(pos, 2, name);
    return text;
}

}  // namespace

std::string CMemoryException::Describe() const { return "Not enough memory."; }

std::string CFileException::Describe() const {
    static const char* const kTexts[] = {
        "An unknown error occurred while accessing %1.",
        "%1 was not found.",
        "%1 contains an incorrect path.",
        "Could not open %1 because there are too many open files.",
        "Access to %1 was denied.",
        "An incorrect file handle was associated with %1.",
        "Could not remove %1 because it is the current directory.",
        "Could not create %1 because the directory is full.",
        "Seek failed on %1",
        "Encountered a hardware I/O error while accessing %1.",
        "Encountered a sharing violation while accessing %1.",
        "Encountered a locking violation while accessing %1.",
        "Disk full while accessing %1.",
        "Attempted to access %1 past its end.",
    };
    const int index = (m_cause >= genericException && m_cause <= endOfFile) ? m_cause - 1 : 0;
    return fillPath(kTexts[index], m_strFileName);
}

std::string CZipException::ErrnoText(int iErrno) {
    switch (iErrno) {
        case 1:
            return "Not super-user.";
        case 2:
            return "No such file or directory.";
        case 4:
            return "Interrupted system call.";
        case 5:
            return "I/O error.";
        case 6:
            return "No such device or address.";
        case 9:
            return "Bad file number.";
        case 12:
            return "Not enough space.";
        case 13:
            return "Permission denied.";
        case 14:
            return "Bad address.";
        case 17:
            return "File exists.";
        case 18:
            return "Cross-device link.";
        case 19:
            return "No such device.";
        case 20:
            return "Not a directory.";
        case 21:
            return "Is a directory.";
        case 22:
            return "Invalid argument.";
        case 23:
            return "File table overflow.";
        case 24:
            return "Too many open files.";
        case 27:
            return "File too large.";
        case 28:
            return "No space left on device.";
        case 29:
            return "Illegal seek.";
        case 30:
            return "Read-only file system.";
        default:
            return "Unspecified error";
    }
}

std::string CZipException::Describe() const {
    switch (m_iCause) {
        case badZipFile:
            return "Damaged or not a zip file.";
        case badCrc:
            return "Crc is mismatched.";
        case noCallback:
            return "There is no spanned archive callback object set.";
        case abortedAction:
            return "Action aborted.";
        case abortedSafely:
            return "Action aborted safely.";
        case tooLongData:
            return "The filename, the comment or local or central extra field of the file added to "
                   "the archive is "
                   "too long.";
        case badPassword:
            return "An incorrect password set for the file being decrypted.";
        case internalError:
            return "An internal error.";
        case fileError: {
            // Linux has no separate "last error" of the thread, so the system's wording of errno
            // stands in for it here.
            const std::string reason =
                m_iSystemError != 0 ? std::strerror(m_iSystemError) : "Unspecified error";
            return "A file error occurred (" + reason + ").";
        }
        case platfNotSupp:
            return "Cannot create a file for the specified platform.";
        case cdirNotFound:
            return "The central directory was not found in the archive (or you were trying to open "
                   "not the last "
                   "volume of a segmented archive).";
        case noZip64:
            return "The Zip64 central directory signature was not found in the archive where "
                   "expected.";
        case badZip64:
            return "The number of bytes before a zip archive must be zero in the Zip64 format.";
        case streamEnd:
            return "Zlib library error (end of stream).";
        case streamError:
            return "Zlib library error (stream error).";
        case dataError:
            return "Zlib library error (data error).";
        case memError:
            return "Not enough memory.";
        case bufError:
            return "Zlib library error (buffer error).";
        case versionError:
            return "Zlib library error (version error).";
        case bzSequenceError:
            return "Bzlib library sequence error.";
        case bzParamError:
            return "Bzlib library parameters error.";
        case bzMemError:
            return "Bzlib library memory error.";
        case bzDataError:
            return "Bzlib library data error.";
        case bzDataErrorMagic:
            return "Bzlib library error (invalid magic value).";
        case bzIoError:
            return "Bzlib library IO error.";
        case bzUnexpectedEof:
            return "Bzlib library error (unexpected EOF).";
        case bzOutbuffFull:
            return "Bzlib library error (buffer full).";
        case bzConfigError:
            return "Bzlib library configuration error.";
        case bzInternalError:
            return "Bzlib library internal error.";
        default:  // errNo, generic, noVolume and every code without a text of its own
            return ErrnoText(m_iSystemError);
    }
}
