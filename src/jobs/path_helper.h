#pragma once

#include <string>

// The path operations that the window and both jobs share. Stateless; any thread may call
// them at the same time. Paths are UTF-8 with "/" as the separator; none of the operations
// changes its argument, and only EnsureFolder touches the disk.
class CPathHelper {
  public:
    // True when the path names an existing folder (a link to a folder counts).
    bool IsDirectory(std::string path) const;
    // The text after the last "." of the whole path, its ASCII letters lower-cased (other bytes
    // stay as they are); empty when there is none.
    std::string GetExtension(std::string path) const;
    // The last component: the text after the last "/", the whole path when there is none.
    std::string GetFileName(std::string path) const;
    // Everything before the last "." of the whole path, trimmed of blanks at both ends;
    // empty when the path holds no ".".
    std::string RemoveExtension(std::string path) const;
    // True for the name of one volume of a multi-volume RAR set ("x.part12.rar").
    bool IsRarVolumeName(std::string path) const;
    // The folder an archive is unzipped into: the archive's path without its extension. The
    // extension is looked for in the last component only, so "/a/my.docs/archive" gives the
    // empty string rather than the unrelated folder "/a/my". So does a name that is nothing but
    // an extension (".zip", " .zip"): there is no name left for a folder.
    std::string GetTargetFolder(std::string path) const;
    // True when something exists at the path or the folder could be created; only the last
    // component is ever created.
    bool EnsureFolder(std::string path) const;
};
