// Work handed out in tickets and taken back in the same order. Both engines need the same four
// things from it: a failure decided by ticket, not by time (the earliest item's failure is the
// one a sequential run would have met); a bound on what is in flight, so memory and the work
// thrown away after a failure stay small; results taken back strictly in ticket order on the
// thread that owns the work; and a way to give up on everything that is still running.
//
// Threads: one owner calls add, post, commitReady and finish (and destroys the object). Any
// thread calls done, fail and stopped. The items' commit, failed and undo run on the owner's
// thread, one at a time, with no kit lock held: they may call user code.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "zipkit/threads/kit_mutex.h"

namespace zipkit {

class OrderedWork {
  public:
    using Ticket = std::uint64_t;
    using Task = std::function<void()>;
    // Runs a task exactly once, on any thread, at a time of its choosing: the WorkPool's post, or
    // a test's fake that holds tasks and runs them in the order the test picks.
    using Runner = std::function<void(Task)>;

    // What one ticket stands for. Every item ends in exactly one of commit, failed or undo.
    class Item {
      public:
        virtual ~Item() = default;
        // The item's work ended without failure and every earlier item is committed. A throw
        // makes this item the failure, as if its work had failed.
        virtual void commit() {}
        // This item's failure is the first one: it is neither committed nor undone.
        virtual void failed() noexcept {}
        // An earlier item failed, or the work was abandoned: take back what this item did. Its
        // tasks have all ended by then.
        virtual void undo() noexcept {}
    };

    struct Limits {
        unsigned tasks = 1;            // tasks handed to the runner and not yet ended
        std::size_t items = SIZE_MAX;  // items added and not yet committed
    };

    OrderedWork(Runner runner, Limits limits);
    // Abandons whatever is still in flight (see abandon).
    ~OrderedWork();
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // Owner: takes `item` under the next ticket. Waits while `items` are in flight, committing
    // finished items meanwhile. Throws the first failure once one is known, after settling (below).
    Ticket add(std::shared_ptr<Item> item);
    // Owner: hands `task`, which works for `ticket`, to the runner. Waits while `tasks` are in
    // flight, committing meanwhile; throws as add does. A task that throws fails its ticket.
    void post(Ticket ticket, Task task);
    // Owner: commits the finished items at the head without waiting; throws as add does.
    void commitReady();
    // Owner: waits until at most `items` items are in flight, committing meanwhile; throws as add
    // does.
    void waitForItems(std::size_t items);
    // Owner: waits for every item added and commits it. Throws the first failure. The object
    // stays usable after a finish that did not throw.
    void finish();
    // Owner: stops every item (stopped answers true), waits for the tasks in flight and undoes
    // every item not yet committed. Afterwards every owner call throws std::logic_error.
    void abandon() noexcept;

    // Any thread: the work of `ticket` is over; with `failure`, it failed. Call once per item,
    // after its last task (or at once for an item that needs no task).
    void done(Ticket ticket, std::exception_ptr failure = nullptr);
    // Any thread: done() for each of `tickets`, with the failure at the same index of `failures`
    // (null for none), under one lock and with at most one wake of the owner: the end of a
    // batch of items that one task ran.
    void done(const std::vector<Ticket>& tickets, std::vector<std::exception_ptr>& failures);
    // Any thread: `ticket` failed; its other tasks may still be running. The first failure of a
    // ticket is the one kept, and the earliest failed ticket is the one thrown.
    void fail(Ticket ticket, std::exception_ptr failure);
    // Any thread: true when `ticket`'s work should end at once and unreported: an earlier item
    // failed or the work is abandoned.
    bool stopped(Ticket ticket) const;

    // Any thread, inside a task: runs `work` for `ticket` unless the ticket is stopped, and fails
    // the ticket at once with whatever `work` throws, so the tickets after it stop as soon as they
    // look. Answers that failure (null when there was none or the work was skipped); the caller
    // still owes done(), at once or, for a batch, with its other tickets at the batch's end.
    template <class Work>
    std::exception_ptr runTicket(Ticket ticket, Work&& work) {
        if (stopped(ticket)) return nullptr;
        try {
            std::forward<Work>(work)();
        } catch (...) {
            std::exception_ptr failure = std::current_exception();
            fail(ticket, failure);
            return failure;
        }
        return nullptr;
    }

  private:
    static constexpr Ticket kNone = ~Ticket{0};
    struct Slot {
        std::shared_ptr<Item> item;
        bool done = false;
        std::exception_ptr failure;
    };
    using Lock = std::unique_lock<KitMutex>;

    void runTask(Ticket ticket, Task& task);
    void failLocked(Ticket ticket, std::exception_ptr failure);
    void rethrowIfSettled() const;
    // Commits finished heads; once a failure is known, settles and throws it.
    void commitHeads(Lock& lock);
    // Runs `item`'s commit with the lock released, as all user code runs; its failure, if any.
    static std::exception_ptr commitUnlocked(Lock& lock, Item& item);
    // Waits for every task, commits what lies before the first failure, ends that item with
    // failed and undoes the rest, then throws the failure. Every later owner call throws it too.
    [[noreturn]] void settle(Lock& lock);
    Slot& slot(Ticket ticket) { return m_slots[static_cast<std::size_t>(ticket - m_head)]; }
    // Owner, under the lock: waits on m_changed until woken by what `wake` names.
    void waitFor(Lock& lock, unsigned wake);
    // Any thread, under the lock: the item at the head is done, or a task ended; wakes the owner
    // when that is what it waits for.
    void headDone();
    void taskEnded();

    Runner m_runner;
    Limits m_limits;
    mutable KitMutex m_mutex;
    std::condition_variable_any m_changed;
    std::deque<Slot> m_slots;  // tickets m_head, m_head + 1, ...: added and not yet committed
    Ticket m_head = 0;
    unsigned m_tasks = 0;
    // What the owner waits for, so the threads wake it only when it can go on: every done item
    // and every ended task waking it cost two system calls each and nothing else.
    static constexpr unsigned kWakeOnHead = 1;  // the head item is done (or one failed)
    static constexpr unsigned kWakeOnTask = 2;  // a task ended
    unsigned m_wake = 0;
    std::atomic<Ticket> m_firstFailure{kNone};
    std::atomic<bool> m_abandoned{false};
    std::exception_ptr m_settled;  // the failure thrown, once settled
};

}  // namespace zipkit
