#pragma once

#include <cstdint>

namespace jobs {

// Whoever watches a run: it hears how much work there is and how much is done, and it can ask
// the run to stop. The window's bar and close box are one such watcher; a test is another.
//
// Threads: called on the thread that runs the job, and during compression and decompression also
// from the kit's pool threads, several at a time. An implementation must be safe under that and
// must never wait for the UI thread.
class JobSink {
  public:
    virtual ~JobSink() = default;

    // `bytes` more work has been found. A run calls this before it reports any progress, in
    // several steps when it counts as it walks.
    virtual void addToTotal(std::int64_t bytes) = 0;
    // `amount` more work is done: bytes of data, or files counted before a folder is added.
    virtual void addDone(std::uint64_t amount) = 0;
    // True once the run should stop; it then stops at its next check with the line for a stop.
    virtual bool isCancelled() const = 0;
};

}  // namespace jobs
