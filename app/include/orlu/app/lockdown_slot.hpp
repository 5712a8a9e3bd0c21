#pragma once
// The main thread's slot for the one lockdown object. Only the main thread touches it: other
// threads post tasks instead. While one of the lockdown's operations runs, the slot is marked in
// use, so that the object is never entered by a writer while anyone else uses it.

#include "orlu/core/lockdown.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orlu::app {

class LockdownSlot {
public:
    enum class Use { Free, Reading, Writing };

    // Stores a new lockdown, destroying (and so restoring) the old one. Ends the program when the
    // slot is in use.
    static void install(std::unique_ptr<Lockdown> lockdown);

    // Runs `operation` on the lockdown marked in use for writing; false when the slot is empty.
    // Ends the program when the slot is in use: every user runs on the main thread and none calls
    // another while it holds the slot, so this cannot happen through input.
    template <typename Operation>
    static bool with_writer(Operation&& operation) {
        auto& slot = current();
        if (slot.use != Use::Free)
            in_use_already();
        if (!slot.lockdown)
            return false;
        Mark mark(slot, Use::Writing);
        operation(*slot.lockdown);
        return true;
    }

    // Like with_writer, but skips (answers false) when the slot is in use or empty.
    template <typename Operation>
    static bool try_writer(Operation&& operation) {
        auto& slot = current();
        if (slot.use != Use::Free || !slot.lockdown)
            return false;
        Mark mark(slot, Use::Writing);
        operation(*slot.lockdown);
        return true;
    }

    // The lockdown's `applications`, read-only; an empty list when the slot is empty or in use for
    // writing.
    static std::vector<std::string> applications();

    [[nodiscard]] static bool empty() { return !current().lockdown; }
    [[nodiscard]] static Use use() { return current().use; }

    // Destroys the lockdown (tests; the main thread's teardown does the same).
    static void clear();

private:
    struct State {
        std::unique_ptr<Lockdown> lockdown;
        Use use = Use::Free;
    };
    // Clears the mark however the operation ends.
    struct Mark {
        Mark(State& state, Use use) : m_state(state) { m_state.use = use; }
        ~Mark() { m_state.use = Use::Free; }
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;
        State& m_state;
    };

    static State& current();
    [[noreturn]] static void in_use_already();
};

// `install_lockdown`: the start-up hook's step, on the main thread.
inline void install_lockdown(std::unique_ptr<Lockdown> lockdown) {
    LockdownSlot::install(std::move(lockdown));
}

} // namespace orlu::app
