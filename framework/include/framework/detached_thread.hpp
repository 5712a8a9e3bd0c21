#pragma once
// Threads that nobody joins. The Windows build's thread library can hand the record of a thread
// that has returned, but is still being torn down, to the next thread it creates when the finished
// thread is detached only after its body returned: that next thread then runs nothing, or crashes.
// A detached thread started here therefore begins its body only once it has been detached.

#include <future>
#include <thread>
#include <utility>

namespace framework {

// Runs `body` on a new thread that is never joined. Throws std::system_error when no thread can be
// started, as std::thread does.
template <class Body>
void start_detached(Body body) {
    std::promise<void> detached;
    std::thread thread([started = detached.get_future(), body = std::move(body)]() mutable {
        started.wait();
        body();
    });
    thread.detach();
    detached.set_value();
}

} // namespace framework
