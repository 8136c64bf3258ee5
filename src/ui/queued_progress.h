#pragma once

class QProgressBar;

namespace ui {

// Moves the bar forward on the UI thread. Made on the worker and handed over through Qt's event
// queue, whose locks ThreadSanitizer cannot see. It lives in a file of its own because the
// sanitizer names its call only "operator()": tests/tsan.supp names this file, so the hand-over
// is recognised from the UI thread's side too, when a long job has pushed the worker's side out
// of the sanitizer's history.
struct QueuedProgress {
    QProgressBar* bar;
    int percent;
    void operator()() const;
};

}  // namespace ui
