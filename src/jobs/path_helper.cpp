#include "jobs/path_helper.h"

#include <sys/stat.h>

#include <cctype>

namespace {

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trimmed(const std::string& s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && isBlank(s[begin])) ++begin;
    while (end > begin && isBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

}  // namespace

bool CPathHelper::IsDirectory(std::string path) const {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CPathHelper::GetExtension(std::string path) const {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    std::string extension = path.substr(dot + 1);
    // ASCII letters only: the extensions that mean something here ("rar") are ASCII, and no
    // other character lowers to one of their letters.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

std::string CPathHelper::GetFileName(std::string path) const {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    return path.substr(slash + 1);
}

std::string CPathHelper::RemoveExtension(std::string path) const {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    return trimmed(path.substr(0, dot));
}

bool CPathHelper::IsRarVolumeName(std::string path) const {
    constexpr std::size_t kTail = 13;  // ".partdddd.rar", the longest shape
    std::string tail = path.size() >= kTail ? path.substr(path.size() - kTail)
                                            : std::string(kTail - path.size(), '_') + path;
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail.compare(kTail - 4, 4, ".rar") != 0) return false;
    // Between ".part" and ".rar" stand one to four digits, and nothing else.
    std::size_t digits = 0;
    std::size_t pos = kTail - 4;
    while (pos > 0 && std::isdigit(static_cast<unsigned char>(tail[pos - 1])) && digits < 5) {
        --pos;
        ++digits;
    }
    if (digits < 1 || digits > 4) return false;
    return pos >= 5 && tail.compare(pos - 5, 5, ".part") == 0;
}

std::string CPathHelper::GetTargetFolder(std::string path) const {
    if (GetFileName(path).find('.') == std::string::npos) return {};
    std::string target = GetExtension(path) == "rar" && IsRarVolumeName(path)
                             ? RemoveExtension(RemoveExtension(path))
                             : RemoveExtension(path);
    // An archive named ".zip" or " .zip" has no name to give a folder: what is left is the
    // archive's own folder (or, for "...zip", the one above it), whose files would be replaced.
    const std::string name = GetFileName(target);
    if (name.empty() || name == "." || name == "..") return {};
    return target;
}

bool CPathHelper::EnsureFolder(std::string path) const {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    return ::mkdir(path.c_str(), 0777) == 0;
}
