#include "zipkit/fs/folder_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "zipkit/fs/safe_folders.h"

namespace zipkit {

void FolderAttributes::remember(const std::string& targetFolder,
                                const std::vector<std::string>& parts, mode_t mode,
                                std::time_t mtime, int targetDir) {
    const Target wanted{targetFolder, targetDir};
    // Extraction keeps to one target folder, so the last one is nearly always the one.
    std::size_t target = m_targets.size();
    for (std::size_t i = m_targets.size(); i-- > 0;) {
        if (m_targets[i] == wanted) {
            target = i;
            break;
        }
    }
    if (target == m_targets.size()) m_targets.push_back(wanted);
    // The number big-endian, so the folders of one target come together in key order.
    std::string key(4, '\0');
    for (int i = 0; i < 4; ++i) key[i] = static_cast<char>((target >> (8 * (3 - i))) & 0xFF);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) key += '\0';
        key += parts[i];
    }
    m_folders[key] = Folder{static_cast<mode_t>(mode & 0777), mtime};
}

void FolderAttributes::apply() noexcept {
    struct Item {
        const std::string* key;
        const Folder* folder;
        std::size_t depth;
    };
    std::vector<Item> order;
    order.reserve(m_folders.size());
    for (const auto& [key, folder] : m_folders) {
        const std::size_t depth =
            key.size() > 4
                ? 1 + static_cast<std::size_t>(std::count(key.begin() + 4, key.end(), '\0'))
                : 0;
        order.push_back({&key, &folder, depth});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Item& a, const Item& b) { return a.depth > b.depth; });
    // Siblings come together in this order, so each folder is reached below its parent, which
    // the cursor keeps open, rather than by a walk from the target folder.
    FolderCursor cursor;
    std::vector<std::string> parts;
    for (const Item& item : order) {
        const std::string& key = *item.key;
        std::size_t target = 0;
        for (int i = 0; i < 4; ++i)
            target = (target << 8) | static_cast<unsigned char>(key[static_cast<std::size_t>(i)]);
        parts.clear();
        for (std::size_t at = 4; item.depth > 0 && at <= key.size();) {
            const std::size_t end = std::min(key.find('\0', at), key.size());
            parts.push_back(key.substr(at, end - at));
            at = end + 1;
        }
        const FolderCursor::Result at =
            cursor.walk(m_targets[target].path, parts, parts.size(), false, m_targets[target].dir);
        if (at.stop != FolderWalk::Stop::none) continue;
        fchmod(at.dir, item.folder->mode);
        const struct timespec times[2] = {{0, UTIME_OMIT}, {item.folder->mtime, 0}};
        futimens(at.dir, times);
    }
    clear();
}

}  // namespace zipkit
