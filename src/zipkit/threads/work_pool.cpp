#include "zipkit/threads/work_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>

namespace zipkit {

unsigned WorkPool::defaultThreads() {
    // The affinity mask, not the machine's core count: a job confined by taskset or a container's
    // cpuset gets no more threads than it can run at once.
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp<unsigned>(static_cast<unsigned>(cores), 1, kMaxThreads);
}

WorkPool::WorkPool(unsigned threads) {
    const unsigned n = threads == 0 ? defaultThreads() : std::min(threads, kMaxThreads);
    m_threads.reserve(n);
    for (unsigned i = 0; i < n; ++i) m_threads.emplace_back([this] { run(); });
}

WorkPool::~WorkPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void WorkPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void WorkPool::runParts(std::size_t count, const std::function<void(std::size_t)>& work) {
    // On this stack until the last helper is done with it.
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::condition_variable ended;
        std::size_t running = 0;
    } shared;
    const auto drain = [&shared, &work, count] {
        for (std::size_t i; (i = shared.next.fetch_add(1)) < count;) work(i);
    };
    // The caller takes parts too, so one part fewer than there are is handed out.
    const std::size_t helpers = std::min<std::size_t>(size(), count > 0 ? count - 1 : 0);
    shared.running = helpers;
    for (std::size_t h = 0; h < helpers; ++h)
        post([&shared, &drain] {
            drain();
            std::lock_guard lock(shared.mutex);
            if (--shared.running == 0) shared.ended.notify_one();
        });
    drain();
    std::unique_lock lock(shared.mutex);
    shared.ended.wait(lock, [&shared] { return shared.running == 0; });
}

void WorkPool::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty()) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

}  // namespace zipkit
