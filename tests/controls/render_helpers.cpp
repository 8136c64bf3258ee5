#include "render_helpers.h"

#include <QIcon>
#include <QPixmap>

namespace ctest {

QIcon solidIcon(const QColor& c, int size) {
    QPixmap pm(size, size);
    pm.fill(c);
    return QIcon(pm);
}

}  // namespace ctest
