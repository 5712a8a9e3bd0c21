#pragma once
// The keyboard hook's thread and the counters its procedure keeps.

#include "orlu/base/result.hpp"

#include <memory>

namespace orlu::lockdown_windows {

// A running keyboard-hook thread. Destroying it stops the thread (or detaches it when the stop
// cannot be posted).
class KeyboardHook {
public:
    virtual ~KeyboardHook() = default;
};

struct KeyboardStats;

class KeyboardCalls {
public:
    virtual ~KeyboardCalls() = default;
    // Starts the thread and waits until its hook is installed or why not. A thread rather than
    // one call: its failure is the whole text (the thread that did not start, the call that
    // failed on it, or the thread that ended first).
    virtual Result<std::unique_ptr<KeyboardHook>> start_keyboard_hook() = 0;
    virtual KeyboardStats& keyboard_stats() = 0;
};

} // namespace orlu::lockdown_windows
