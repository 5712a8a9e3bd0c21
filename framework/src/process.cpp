#include "framework/process.hpp"

#include "start_again.hpp"

#include <mutex>
#include <utility>

namespace framework::process {
namespace {

struct Installed {
    std::mutex lock;
    StartAgainHook hook;
};

// Written by set_start_again_hook (tests), read by every restart.
Installed& installed() {
    static Installed* state = new Installed(); // never destroyed: a restart may come during exit
    return *state;
}

} // namespace

StartAgainHook set_start_again_hook(StartAgainHook hook) {
    auto& state = installed();
    std::lock_guard guard(state.lock);
    std::swap(state.hook, hook);
    return hook;
}

orlu::Result<void> start_again() {
    StartAgainHook hook;
    {
        auto& state = installed();
        std::lock_guard guard(state.lock);
        hook = state.hook;
    }
    if (hook)
        return hook();
    return platform_start_again();
}

} // namespace framework::process
