// A small set of threads, one per core, that runs the kit's compression and decompression tasks.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "zipkit/base/tunables.h"

namespace zipkit {

class WorkPool {
  public:
    // `threads` 0 means one per core this process may run on (at most kMaxThreads).
    explicit WorkPool(unsigned threads = 0);
    // Runs every task already posted, then joins the threads.
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // The number of threads a pool made with 0 gets on this machine.
    static unsigned defaultThreads();

    unsigned size() const { return static_cast<unsigned>(m_threads.size()); }

    // Queues `task` to run on one of the threads, in posting order. Never blocks: callers bound
    // what they have in flight themselves. `task` must not throw.
    void post(std::function<void()> task);

    // Runs `work(0)` to `work(count - 1)`, each once, on the pool's threads and the calling one,
    // and returns when all have ended: for a short stretch of a serial job that can share the
    // cores. `work` must not throw, and no task already queued may wait for the caller.
    void runParts(std::size_t count, const std::function<void(std::size_t)>& work);

  private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace zipkit
