/*
 * Turns termination requests into one orderly shutdown: a detached thread blocks in the platform's
 * wait function and hands each request to answer_termination_request.
 */
#include "termination.hpp"

#include "orlu/base/log.hpp"
#include "orlu/base/process.hpp"
#include "orlu/core/exit_codes.hpp"
#include "thread_name.hpp"

#include <exception>
#include <framework/detached_thread.hpp>
#include <thread>

namespace orlu::app {

std::atomic<bool> TERMINATION_IN_PROGRESS{false};

namespace detail {

void answer_termination_request(const std::function<void()>& on_terminate) {
    // The exchange sets the flag and returns its old value in one step, so only one caller can see
    // false and go on to on_terminate.
    if (TERMINATION_IN_PROGRESS.exchange(true))
        process::exit(process::EXIT_SECOND_TERMINATION);
    ORLU_INFO("orlu_app::exit", "asked to terminate: restoring the machine and quitting");
    on_terminate();
}

void termination_signal_loop(const std::function<bool()>& wait,
                             const std::function<void()>& on_terminate) {
    set_current_thread_name("orlu-terminate");
    while (wait())
        answer_termination_request(on_terminate);
}

} // namespace detail

Result<void> install_termination_signals(std::function<void()> on_terminate) {
    // Registered before the thread starts, because the thread needs the wait function; if
    // registering fails, no thread is started.
    auto wait = ORLU_TRY(detail::register_termination_handler());
    try {
        framework::start_detached([wait = std::move(wait), on_terminate = std::move(on_terminate)] {
            detail::termination_signal_loop(wait, on_terminate);
        });
    } catch (const std::exception& error) {
        return make_error(error.what());
    }
    return {};
}

} // namespace orlu::app
