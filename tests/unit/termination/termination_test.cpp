/*
 * Raises real signals in the test process and checks that SIGTERM runs the installed callback and
 * a following SIGINT ends with code 130. The exit hook stores the code in a promise and then parks
 * its thread, so the test can read the code and go on.
 */
#include "fakes/log_capture.hpp"
#include "orlu/base/process.hpp"
#include "termination.hpp"

#include <chrono>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace orlu;
using namespace std::chrono_literals;

namespace {

std::promise<int>* exit_code = nullptr;

// The exit seam must not return: park the calling (termination) thread after recording the code.
[[noreturn]] void record_exit(int code) {
    if (exit_code != nullptr)
        exit_code->set_value(code);
    for (;;)
        std::this_thread::sleep_for(1h);
}

} // namespace

TEST(TerminationSignals, FirstRequestRestoresAndQuitsSecondEndsWith130) {
    orlu::testing::LogCapture log("orlu_app=info");
    std::promise<void> terminated;
    std::promise<int> code;
    exit_code = &code;
    // In place before any signal is raised: without it the second request would not reach the
    // promise that the test waits on.
    const auto previous = process::set_exit_hook(record_exit);

    ASSERT_TRUE(app::install_termination_signals([&] { terminated.set_value(); }).has_value());

    std::raise(SIGTERM);
    // The wait is bounded, so a callback that never runs fails the test instead of hanging it.
    ASSERT_EQ(terminated.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(log.contains("asked to terminate: restoring the machine and quitting"));

    std::raise(SIGINT);
    auto second = code.get_future();
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(second.get(), 130);
    // The second request logs nothing more.
    EXPECT_EQ(log.messages().size(), 1u);

    process::set_exit_hook(previous);
}
