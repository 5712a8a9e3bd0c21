/*
 * Runs a callable on a POSIX thread with a chosen stack size and joins it before returning.
 */
#include "platform.hpp"

#include <pthread.h>

namespace orlu::app {
namespace {

// Adapts the callable to the signature pthread_create wants; the result is unused.
void* run_work(void* argument) {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
}

} // namespace

// POSIX threads on both platforms: mingw-w64's posix thread model provides them too.
bool run_with_stack(std::size_t stack_size, const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_t thread{};
    // Passing a pointer to the caller's callable is enough, since the join below keeps it alive
    // until the thread ends.
    const bool started = pthread_attr_setstacksize(&attributes, stack_size) == 0 &&
                         pthread_create(&thread, &attributes, run_work,
                                        const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_join(thread, nullptr);
    return started;
}

} // namespace orlu::app
