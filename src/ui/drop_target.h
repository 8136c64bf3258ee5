#pragma once

#include <optional>
#include <string>

class QMimeData;

namespace ui {

// What a drop would select: one local file or folder, and whether it is an archive to unzip.
struct DroppedItem {
    std::string path;
    bool archive = false;
};

// The item that dragged data offers, or nothing when it is not exactly one local item that
// exists (several items, a web address, a text). An archive is what the program is the handler
// of: a file whose type is application/zip, by name or, without a known extension, by content;
// other archive types built on ZIP (office documents, Java archives) are files to zip.
std::optional<DroppedItem> droppedItem(const QMimeData* data);

}  // namespace ui
