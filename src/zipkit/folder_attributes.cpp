/*
 * Collects the modes and modification times meant for folders and sets them in one late pass,
 * because creating files in a folder changes its time and a strict mode could bar work inside it.
 */
#include "folder_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "safe_folders.h"

namespace zipkit {

void FolderAttributes::remember(const std::string& targetFolder,
                                const std::vector<std::string>& parts, mode_t mode,
                                std::time_t mtime) {
    std::string key = targetFolder;
    for (const std::string& part : parts) {
        // A path name cannot hold a NUL, so it separates parts unambiguously; remembering the same
        // folder again replaces its values.
        key += '\0';
        key += part;
    }
    m_folders[key] = Folder{targetFolder, parts, static_cast<mode_t>(mode & 0777), mtime};
}

void FolderAttributes::apply() noexcept {
    std::vector<const Folder*> order;
    order.reserve(m_folders.size());
    for (const auto& entry : m_folders) order.push_back(&entry.second);
    // Deepest folders go first: a parent's new mode could keep its subfolders from being opened.
    std::stable_sort(order.begin(), order.end(), [](const Folder* a, const Folder* b) {
        return a->parts.size() > b->parts.size();
    });
    for (const Folder* folder : order) {
        const Fd fd = openFolderBelow(folder->targetFolder, folder->parts, folder->parts.size());
        if (!fd.valid()) continue;
        fchmod(fd.get(), folder->mode);
        const struct timespec times[2] = {{0, UTIME_OMIT}, {folder->mtime, 0}};
        futimens(fd.get(), times);
    }
    m_folders.clear();
}

}  // namespace zipkit
