#include "orlu/app/lockdown_slot.hpp"

#include "orlu/base/process.hpp"

namespace orlu::app {

LockdownSlot::State& LockdownSlot::current() {
    // Thread-local: the main thread's slot is its own, and its teardown destroys the lockdown,
    // which restores the machine first.
    thread_local State state;
    return state;
}

void LockdownSlot::in_use_already() {
    process::must_not_fail("the lockdown slot is free on the main thread");
}

void LockdownSlot::install(std::unique_ptr<Lockdown> lockdown) {
    auto& slot = current();
    if (slot.use != Use::Free)
        in_use_already();
    Mark mark(slot, Use::Writing);
    slot.lockdown.reset(); // the old one restores as it goes
    slot.lockdown = std::move(lockdown);
}

std::vector<std::string> LockdownSlot::applications() {
    auto& slot = current();
    if (slot.use == Use::Writing || !slot.lockdown)
        return {};
    const Use before = slot.use;
    slot.use = Use::Reading;
    auto names = slot.lockdown->applications();
    slot.use = before;
    return names;
}

void LockdownSlot::clear() {
    auto& slot = current();
    if (slot.use != Use::Free)
        in_use_already();
    Mark mark(slot, Use::Writing);
    slot.lockdown.reset();
}

} // namespace orlu::app
