#include "zipkit/threads/ordered_work.h"

#include <stdexcept>
#include <utility>

namespace zipkit {

OrderedWork::OrderedWork(Runner runner, Limits limits)
    : m_runner(std::move(runner)), m_limits(limits) {
    if (m_limits.tasks == 0 || m_limits.items == 0)
        throw std::invalid_argument("OrderedWork needs room for one task and one item");
}

OrderedWork::~OrderedWork() { abandon(); }

void OrderedWork::waitFor(Lock& lock, unsigned wake) {
    m_wake = wake;
    m_changed.wait(lock);
    m_wake = 0;
}

void OrderedWork::headDone() {
    if (m_wake & kWakeOnHead) m_changed.notify_all();
}

void OrderedWork::taskEnded() {
    if (m_wake & kWakeOnTask) m_changed.notify_all();
}

void OrderedWork::rethrowIfSettled() const {
    if (m_settled) std::rethrow_exception(m_settled);
}

OrderedWork::Ticket OrderedWork::add(std::shared_ptr<Item> item) {
    Lock lock(m_mutex);
    rethrowIfSettled();
    for (;;) {
        commitHeads(lock);
        if (m_slots.size() < m_limits.items) break;
        waitFor(lock, kWakeOnHead);
    }
    m_slots.emplace_back();
    m_slots.back().item = std::move(item);
    return m_head + m_slots.size() - 1;
}

void OrderedWork::post(Ticket ticket, Task task) {
    {
        Lock lock(m_mutex);
        rethrowIfSettled();
        for (;;) {
            commitHeads(lock);
            if (m_tasks < m_limits.tasks) break;
            waitFor(lock, kWakeOnHead | kWakeOnTask);
        }
        ++m_tasks;
    }
    // Outside the lock: a runner may run the task at once, on this thread.
    try {
        m_runner([this, ticket, task = std::move(task)]() mutable { runTask(ticket, task); });
    } catch (...) {
        Lock lock(m_mutex);
        --m_tasks;
        failLocked(ticket, std::current_exception());
    }
}

void OrderedWork::runTask(Ticket ticket, Task& task) {
    try {
        task();
    } catch (...) {
        fail(ticket, std::current_exception());
    }
    // What the task holds goes before it counts as ended: once the owner has seen every task
    // end, items and their exceptions are only ever freed on the owner's thread.
    task = nullptr;
    Lock lock(m_mutex);
    --m_tasks;
    taskEnded();
}

void OrderedWork::commitReady() {
    Lock lock(m_mutex);
    rethrowIfSettled();
    commitHeads(lock);
}

void OrderedWork::waitForItems(std::size_t items) {
    Lock lock(m_mutex);
    rethrowIfSettled();
    for (;;) {
        commitHeads(lock);
        if (m_slots.size() <= items) return;
        waitFor(lock, kWakeOnHead);
    }
}

void OrderedWork::finish() {
    Lock lock(m_mutex);
    rethrowIfSettled();
    for (;;) {
        commitHeads(lock);
        if (m_slots.empty()) return;
        // Nothing running can finish the head any more: the caller never posted its work.
        if (m_tasks == 0 && !m_slots.front().done)
            throw std::logic_error("an item was added but never done");
        waitFor(lock, kWakeOnHead | kWakeOnTask);
    }
}

void OrderedWork::abandon() noexcept {
    m_abandoned.store(true);
    std::deque<Slot> left;
    {
        Lock lock(m_mutex);
        while (m_tasks != 0) waitFor(lock, kWakeOnTask);
        left.swap(m_slots);
        m_head += left.size();
        if (!m_settled)
            m_settled = std::make_exception_ptr(std::logic_error("the work was abandoned"));
    }
    for (Slot& s : left) s.item->undo();
}

void OrderedWork::done(Ticket ticket, std::exception_ptr failure) {
    Lock lock(m_mutex);
    if (failure) failLocked(ticket, std::move(failure));
    slot(ticket).done = true;
    if (ticket == m_head) headDone();
}

void OrderedWork::done(const std::vector<Ticket>& tickets,
                       std::vector<std::exception_ptr>& failures) {
    Lock lock(m_mutex);
    bool head = false;
    for (std::size_t i = 0; i < tickets.size(); ++i) {
        if (failures[i]) failLocked(tickets[i], std::move(failures[i]));
        slot(tickets[i]).done = true;
        head = head || tickets[i] == m_head;
    }
    if (head) headDone();
}

void OrderedWork::fail(Ticket ticket, std::exception_ptr failure) {
    Lock lock(m_mutex);
    failLocked(ticket, std::move(failure));
}

void OrderedWork::failLocked(Ticket ticket, std::exception_ptr failure) {
    Slot& s = slot(ticket);
    if (!s.failure) s.failure = std::move(failure);
    // Later tickets see this at their next check and stop; the owner settles it at once.
    if (ticket < m_firstFailure.load()) m_firstFailure.store(ticket);
    m_changed.notify_all();
}

bool OrderedWork::stopped(Ticket ticket) const {
    return m_abandoned.load(std::memory_order_relaxed) ||
           m_firstFailure.load(std::memory_order_relaxed) < ticket;
}

void OrderedWork::commitHeads(Lock& lock) {
    for (;;) {
        if (m_firstFailure.load() != kNone) settle(lock);
        if (m_slots.empty() || !m_slots.front().done) return;
        std::shared_ptr<Item> item = m_slots.front().item;
        std::exception_ptr failure = commitUnlocked(lock, *item);
        if (failure) {
            failLocked(m_head, std::move(failure));
        } else {
            m_slots.pop_front();
            ++m_head;
        }
    }
}

std::exception_ptr OrderedWork::commitUnlocked(Lock& lock, Item& item) {
    lock.unlock();
    std::exception_ptr failure;
    try {
        item.commit();
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    return failure;
}

void OrderedWork::settle(Lock& lock) {
    // Earlier items run to their end (and may fail earlier still); later ones stop at their next
    // check. Either way every task ends before anything is taken back.
    while (m_tasks != 0) waitFor(lock, kWakeOnTask);
    for (;;) {
        const Ticket first = m_firstFailure.load();
        if (m_head == first) break;
        Slot& head = m_slots.front();
        if (!head.done) {
            // Never handed out (only the owner could have, and it is here): nothing to commit.
            failLocked(m_head, std::make_exception_ptr(std::logic_error("an item was never done")));
            break;
        }
        std::shared_ptr<Item> item = head.item;
        std::exception_ptr failure = commitUnlocked(lock, *item);
        if (failure) {
            failLocked(m_head, std::move(failure));
            break;
        }
        m_slots.pop_front();
        ++m_head;
    }
    std::deque<Slot> left;
    left.swap(m_slots);
    m_head += left.size();
    m_settled = left.front().failure;
    lock.unlock();
    left.front().item->failed();
    for (std::size_t i = 1; i < left.size(); ++i) left[i].item->undo();
    left.clear();
    lock.lock();
    std::rethrow_exception(m_settled);
}

}  // namespace zipkit
