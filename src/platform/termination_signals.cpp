#include "platform/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <array>
#include <cerrno>
#include <csignal>

namespace platform {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends live for the process: a signal may arrive while an instance goes away, and the
// handler must never write to a descriptor that has been closed and reused.
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[kSignals.size()];

extern "C" void onTerminationSignal(int signo) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signo);
    // A full pipe already holds enough wake-ups; nothing to do about a failed write here.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal)
    : m_onSignal(std::move(onSignal)) {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // runs unguarded
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep the workers' reads and writes from failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

TerminationSignals::~TerminationSignals() {
    if (!m_notifier) return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
}

void TerminationSignals::drain() {
    unsigned char bytes[16];
    ssize_t n;
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            const int signo = bytes[i];
            // A second signal while the first is being handled changes nothing: the job is
            // already stopping, and a hurried exit would leave the temporary file behind again.
            if (m_received != 0) continue;
            m_received = signo;
            if (m_onSignal) m_onSignal(signo);
        }
    }
}

void endBySignal(int signo) {
    if (signo == 0) return;
    std::signal(signo, SIG_DFL);
    ::raise(signo);
}

void closeWindowsFor(QObject* window) {
    // Each close ends one nested loop; the front one first.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* front = QApplication::activeModalWidget();
        if (!front || front == window) break;
        front->close();
        if (QApplication::activeModalWidget() == front) break;  // it refused; do not spin
    }
    if (auto* w = qobject_cast<QWidget*>(window)) w->close();
}

}  // namespace platform
