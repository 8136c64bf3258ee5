#include "zipkit/extract/extract_policy.h"

#include <sys/stat.h>

#include <utility>

#include "zipkit/codec/method_decoder.h"
#include "zipkit/exceptions.h"
#include "zipkit/format/entry_names.h"
#include "zipkit/shown_name.h"

namespace zipkit {

std::string skipUnsupportedMethod(unsigned method) {
    return "unsupported compression method " + std::to_string(method) + ".";
}

std::string skipNotAFolder(const std::vector<std::string>& parts, std::size_t count) {
    return "\"" + shownName(joinPath("", parts, count).substr(1)) +
           "\" is a link or a file, not a folder.";
}

std::string skipLine(const std::string& entryName, const std::string& reason) {
    return "Skipped \"" + shownName(entryName) + "\": " + reason;
}

std::string incorrectPathLine(const std::string& entryName) {
    return CFileException(CFileException::badPath, -1, entryName).GetErrorMessage();
}

std::optional<std::vector<std::string>> pathComponents(const std::string& name,
                                                       bool backslashSeparates) {
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
        return true;
    };
    for (char c : name) {
        if (c == '/' || (backslashSeparates && c == '\\')) {
            if (!flush()) return std::nullopt;
        } else {
            part += c;
        }
    }
    if (!flush()) return std::nullopt;
    return parts;
}

std::string joinPath(const std::string& folder, const std::vector<std::string>& parts,
                     std::size_t count) {
    std::string out = folder;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    for (std::size_t i = 0; i < count; ++i) {
        if (out.empty() || out.back() != '/') out += '/';
        out += parts[i];
    }
    return out;
}

mode_t keptMode(const CZipFileHeader& info) {
    // A folder known by its name alone may carry a file's mode, which would lock its owner out.
    const bool modeFits = !info.IsDirectory() || S_ISDIR(info.m_uUnixMode);
    if (info.m_uUnixMode != 0 && modeFits) return static_cast<mode_t>(info.m_uUnixMode & 0777);
    mode_t mode = info.IsDirectory() ? 0755 : 0644;
    if (info.m_uAttr & 0x01) mode &= ~static_cast<mode_t>(0222);
    return mode;
}

bool linkMayPoint(const std::string& target, const std::vector<std::string>& parts) {
    return !parts.empty() && linkTargetStaysInside(target, parts.size() - 1);
}

ExtractPlan planExtract(const CZipFileHeader& info, bool fullPath, const char* newName) {
    ExtractPlan plan;
    auto skip = [&plan](std::string reason) {
        plan.action = ExtractPlan::Action::skip;
        plan.skipReason = std::move(reason);
        return plan;
    };
    if (!newName && info.m_strName.find('\0') != std::string::npos) {
        plan.action = ExtractPlan::Action::incorrectPath;
        return plan;
    }
    auto parsed = newName ? pathComponents(newName, true)
                          : pathComponents(info.m_strName, hostUsesBackslash(info.m_uMadeBy));
    if (!parsed) return skip(kSkipOutside);
    std::vector<std::string> parts = std::move(*parsed);
    if (!fullPath && parts.size() > 1) parts.erase(parts.begin(), parts.end() - 1);
    if (info.IsDirectory() && info.m_uUncomprSize > 0) return skip(kSkipFolderWithData);
    if (parts.empty()) return info.IsDirectory() ? plan : skip(kSkipEmptyName);
    if (!info.IsDirectory() && !methodSupported(info.m_uMethod))
        return skip(skipUnsupportedMethod(info.m_uMethod));
    plan.action = ExtractPlan::Action::extract;
    plan.parts = std::move(parts);
    return plan;
}

}  // namespace zipkit
