#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace platform {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) into a call on the UI
// thread, so that a running job ends the way closing the window ends it: cancelled, its temporary
// archive removed, an older archive kept. Without this the default action kills the process in
// the middle of writing and leaves the temporary file behind.
//
// One instance at a time, made and destroyed on the UI thread; the handlers are installed for the
// instance's life and the previous ones restored afterwards. The signal handler only writes one
// byte to a pipe (async-signal-safe); `onSignal` runs from the event loop, once per signal.
class TerminationSignals : public QObject {
  public:
    explicit TerminationSignals(std::function<void(int signo)> onSignal);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The first signal that arrived, or 0.
    int received() const { return m_received; }

  private:
    void drain();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
    int m_received = 0;
};

// After the cleanup: ends the process by `signo` with its default action, so the parent (a
// shell, the session manager) sees how the program ended. Returns at once when `signo` is 0.
void endBySignal(int signo);

// What a window-owning program does on such a signal: closes any modal box or picker in front of
// `window` (their nested loops must end before the window can), then closes `window` itself.
void closeWindowsFor(QObject* window);

}  // namespace platform
