// The one walk of a folder tree that both the zip job's size count and the kit's writer use, so
// the two always agree on what an archive of the tree holds.
//
// The walk works relative to open folder descriptors (openat, fstatat, fdopendir), never through
// whole paths, so a tree deeper than PATH_MAX is walked like any other. Links below the top are
// never followed as folders, so no loop of links can make it endless. It keeps at most
// kMaxOpenFolders folder descriptors open however deep the tree is: the descriptors of the
// levels above those are closed on the way down and opened again through ".." on the way up,
// checked against the device and inode seen on the way down.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>

namespace zipkit {

// What an archive makes of one item of the tree.
enum class WalkKind {
    folder,      // a folder entry, then its contents
    file,        // a regular file: its contents
    link,        // a link kept as a link: its target stays inside the tree, or it leads
                 // outside to something other than a regular file (a folder, nothing)
    linkedFile,  // a link leading outside to a regular file: that file's contents, under the
                 // link's name
    other        // a FIFO, socket or device: nothing an archive can hold
};

struct WalkItem {
    WalkKind kind;
    int dirFd;                      // the folder that holds the item; open while the visit runs
    const std::string& name;        // the item's name in that folder
    const std::string& relPath;     // the item's path below the top, "/"-separated
    const struct stat& st;          // lstat of the item; of the link's target for linkedFile;
                                    // only the type for a file walked with WalkStat::notFiles
    const std::string& linkTarget;  // for link and linkedFile
    std::size_t depth;              // 0 for an item directly in the top folder
};

enum class WalkStep {
    next,        // go on; into the item when it is a folder
    skipFolder,  // go on, but not into this folder
    stop         // end the walk
};

constexpr std::size_t kMaxOpenFolders = 32;

// Which items the walk stats.
enum class WalkStat {
    all,
    // Not the files the folder's listing already names as regular files: their WalkItem::st
    // holds only S_IFREG, for a caller that opens each file anyway and stats the descriptor.
    notFiles
};

// Runs `work(0)` to `work(count - 1)`, each once, spread over the threads it has (the calling one
// among them), and returns when all have ended. `work` does not throw.
using WalkHelpers =
    std::function<void(std::size_t count, const std::function<void(std::size_t)>& work)>;

// Visits every item below the folder `top` (followed when it is a link: it is the user's choice)
// depth first, each folder before its contents, names in byte order. Items that vanish while the
// walk runs are passed over. With `tolerant`, a folder that cannot be opened or read is passed
// over and a tree changed under the walk ends it quietly; without, these throw CFileException
// naming the item. Answers false when `visit` stopped the walk. Given `helpers`, the items of a
// large folder are stated a few hundred at a time ahead of their visits, by those threads: on a
// tree of many small files the stats are most of the walk.
bool walkTree(const std::string& top, bool tolerant,
              const std::function<WalkStep(const WalkItem&)>& visit, WalkStat stat = WalkStat::all,
              const WalkHelpers& helpers = {});

}  // namespace zipkit
