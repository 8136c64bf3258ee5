#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "jobs/path_helper.h"

namespace jobs {

// The state a running job shares with the window that started it. The window derives from it;
// the thread procedures (thread_procs.h) see the window only through it, and hand the run its
// counters and stop flag as a JobSink.
//
// Threads: the UI thread writes everything before it starts a worker and reads the results
// after the worker's end-of-job message has arrived. While a worker runs it alone touches the
// strings and the error list; the counters and the stop flag are atomics because the kit may
// notify progress from several threads, and the UI thread sets m_bCancel at any time.
class JobContext {
  public:
    virtual ~JobContext() = default;

    std::string m_strSelectedPath;
    std::string m_strSelectedFolder;
    std::atomic<std::int64_t> m_nTotalBytes{0};
    std::atomic<std::int64_t> m_nDoneBytes{0};
    std::atomic<bool> m_bCancel{false};
    std::vector<std::string> m_arrErrors;
    CPathHelper m_pathHelper;

    // Moves the bar to the whole percentage of m_nDoneBytes against m_nTotalBytes, forward
    // only, and never divides by zero. Worker threads; never waits for the UI thread.
    void UpdateProgress();

    // m_strSelectedFolder := the folder that holds the selection ("" for a bare name).
    void UpdateSelectedFolder();

    // Worker thread: the job has ended; the UI thread runs its end-of-job handling later.
    virtual void PostJobFinished() = 0;

  protected:
    // Called at the start of each job, on the UI thread, with the bar at 0.
    void ResetProgressMark() { m_nPostedPercent.store(0); }

    // Asks the UI thread to move the bar to percent if it is further on. Must not block.
    virtual void PostProgress(int percent) = 0;

  private:
    // The highest percentage already posted, so a job posts at most about a hundred moves.
    std::atomic<int> m_nPostedPercent{0};
};

}  // namespace jobs
