#include "ui/queued_progress.h"

#include <QProgressBar>
#include <algorithm>

#include "platform/desktop_shell.h"

namespace ui {

void QueuedProgress::operator()() const {
    if (percent <= bar->value()) return;
    bar->setValue(std::min(percent, bar->maximum()));
    platform::showTaskbarProgress(true, bar->value() / 100.0);
}

}  // namespace ui
