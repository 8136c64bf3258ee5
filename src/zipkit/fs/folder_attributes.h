// The modes and times of folder entries, set once every entry has been written. Set earlier, a
// folder's time would move with every file made in it afterwards, and a read-only folder could
// not take its files. Until then a folder keeps its owner's full access.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace zipkit {

// Used from the one thread that extracts; not shared.
class FolderAttributes {
  public:
    // Remembers the mode (permission bits only) and time of the folder at `parts` below
    // `targetFolder`, reached as openTargetFolder reaches it with `targetDir` (which must then
    // stay open until apply or clear). A later entry for the same folder replaces an earlier one.
    void remember(const std::string& targetFolder, const std::vector<std::string>& parts,
                  mode_t mode, std::time_t mtime, int targetDir = -1);

    // Sets every remembered folder's mode and time, deepest first, so that a folder that loses
    // its search or write permission has nothing left to be set below it. Each folder is reached
    // from its target folder one component at a time without following links; one that is gone,
    // or is no longer a folder, is passed over. Forgets them all.
    void apply() noexcept;

    // Forgets them without setting anything: after a failed or abandoned extraction every folder
    // stays as it was made, open to its owner, so what was written can still be completed or
    // removed.
    void clear() noexcept {
        m_folders.clear();
        m_targets.clear();
    }

  private:
    // Kept compact, as an archive may hold a folder entry for every file: the target folders
    // once each, and per folder its path as one string (the target's number, then the components
    // joined by NUL) with its mode and time.
    struct Folder {
        mode_t mode;
        std::time_t mtime;
    };
    struct Target {
        std::string path;
        int dir;
        bool operator==(const Target&) const = default;
    };
    std::vector<Target> m_targets;
    std::map<std::string, Folder> m_folders;
};

}  // namespace zipkit
