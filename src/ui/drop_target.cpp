#include "ui/drop_target.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

namespace ui {

std::optional<DroppedItem> droppedItem(const QMimeData* data) {
    if (!data || !data->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    const QString path = urls.front().toLocalFile();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return std::nullopt;

    DroppedItem item;
    item.path = QFile::encodeName(path).toStdString();
    if (!info.isDir()) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
        item.archive = type.name() == QLatin1String("application/zip");
    }
    return item;
}

}  // namespace ui
