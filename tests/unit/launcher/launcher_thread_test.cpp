// The launcher thread over a scripted transport and the manual clock: the retry schedule, the
// hand-over of the id and the outdated refusal.

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#ifndef _WIN32
#include <pthread.h>
#endif
#include "fake_transport.hpp"
#include "fakes/log_capture.hpp"
#include "fakes/manual_clock.hpp"
#include "launch_support.hpp"
#include "orlu/app/launcher.hpp"

#include <thread>

using namespace orlu;
using namespace orlu::app;
using orlu::testing::answer;
using orlu::testing::FakeTransport;
using orlu::testing::id_answer;

namespace {

constexpr std::string_view ENDPOINT = "https://api.example.test/graphql";

// The application as the launcher sees it: a window that may be missing and a main thread that may
// be gone.
class FakeHost final : public LaunchHost {
public:
    bool has_window = true;
    Result<void> post_result = Result<void>();
    std::shared_ptr<LaunchId> launch_id;

    Evaluation evaluate_in_exam_window(const std::string& script) override {
        std::lock_guard guard(m_lock);
        ++lookups;
        if (!has_window)
            return Evaluation::NoWindow;
        stored_when_evaluated = launch_id ? launch_id->get() : std::nullopt;
        scripts.push_back(script);
        thread_name = current_thread_name();
        m_done.notify_all();
        return Evaluation::Queued;
    }
    Result<void> post_show_outdated() override {
        std::lock_guard guard(m_lock);
        ++posts;
        return post_result;
    }
    bool wait_for_script() {
        std::unique_lock guard(m_lock);
        return m_done.wait_for(guard, std::chrono::seconds(10), [&] { return !scripts.empty(); });
    }

    int lookups = 0;
    int posts = 0;
    std::vector<std::string> scripts;
    std::optional<std::string> stored_when_evaluated;
    std::string thread_name;

private:
    static std::string current_thread_name() {
#ifdef _WIN32
        return "orlu-launcher"; // the description is not read back here
#else
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        return name;
#endif
    }

    std::mutex m_lock;
    std::condition_variable m_done;
};

class LauncherThread : public ::testing::Test {
protected:
    void SetUp() override {
        m_host->launch_id = m_launch_id;
        m_clock.on_sleep([this](int) {
            const auto now = m_clock.monotonic_now();
            m_sleeps.push_back(
                std::chrono::duration_cast<std::chrono::seconds>(now - m_last).count());
            m_last = now;
        });
        m_last = m_clock.monotonic_now();
    }

    void refused(std::string message) {
        const nlohmann::json body = {{"errors", {{{"message", std::move(message)}}}}};
        m_log->answers.push_back(answer(200, body.dump()));
    }
    void unreachable(std::string text) { m_log->answers.push_back(Error{std::move(text)}); }
    void launched(std::string_view id) { m_log->answers.push_back(answer(200, id_answer(id))); }
    void outdated() {
        m_log->answers.push_back(
            answer(200, R"({"errors":[{"message":"old","extensions":{"code":"OUTDATED"}}]})"));
    }

    LauncherState state() {
        auto log = m_log;
        return LauncherState{m_host, std::string(ENDPOINT), m_launch_id, [log] {
                                 return launch_agent(std::make_unique<FakeTransport>(log),
                                                     [](std::string_view) { return std::nullopt; });
                             }};
    }

    orlu::testing::LogCapture m_capture{"trace"};
    orlu::testing::ManualClock m_clock;
    std::chrono::steady_clock::time_point m_last;
    std::vector<long long> m_sleeps;
    std::shared_ptr<FakeTransport::Log> m_log = std::make_shared<FakeTransport::Log>();
    std::shared_ptr<FakeHost> m_host = std::make_shared<FakeHost>();
    std::shared_ptr<LaunchId> m_launch_id = std::make_shared<LaunchId>();
};

} // namespace

TEST_F(LauncherThread, RetriesOnTheScheduleWhateverTheFailuresAre) {
    unreachable("timeout: global");
    refused("busy");
    unreachable("connection failed");
    refused("a\"b");
    unreachable("timeout: global");
    refused("busy");
    unreachable("timeout: global");
    launched("L-7");

    run_launcher(state());

    EXPECT_EQ(m_sleeps, (std::vector<long long>{4, 8, 16, 32, 60, 60, 60}));
    EXPECT_EQ(m_log->seen.size(), 8u);
    const std::vector<std::string> expected = {
        "WARN  orlu_app::launcher] could not launch with the API: Unreachable(\"timeout: "
        "global\")\n",
        "WARN  orlu_app::launcher] could not launch with the API: Refused(\"busy\")\n",
        "WARN  orlu_app::launcher] could not launch with the API: Unreachable(\"connection "
        "failed\")\n",
        "WARN  orlu_app::launcher] could not launch with the API: Refused(\"a\\\"b\")\n",
        "WARN  orlu_app::launcher] could not launch with the API: Unreachable(\"timeout: "
        "global\")\n",
        "WARN  orlu_app::launcher] could not launch with the API: Refused(\"busy\")\n",
        "WARN  orlu_app::launcher] could not launch with the API: Unreachable(\"timeout: "
        "global\")\n",
        "INFO  orlu_app::launcher] launched L-7 with the API\n",
    };
    EXPECT_EQ(m_capture.lines(), expected);
}

TEST_F(LauncherThread, StoresTheIdBeforeHandingItToThePage) {
    launched("L-1");
    run_launcher(state());
    EXPECT_EQ(m_launch_id->get(), "L-1");
    EXPECT_EQ(m_host->stored_when_evaluated, "L-1");
    EXPECT_EQ(m_host->scripts, (std::vector<std::string>{
                                   R"(window.__orluLaunched && window.__orluLaunched("L-1");)"}));
    EXPECT_TRUE(m_sleeps.empty());
}

TEST_F(LauncherThread, DeliversTheEmptyId) {
    launched("");
    run_launcher(state());
    EXPECT_EQ(m_launch_id->get(), "");
    EXPECT_EQ(m_host->scripts,
              (std::vector<std::string>{R"(window.__orluLaunched && window.__orluLaunched("");)"}));
}

TEST_F(LauncherThread, OnlyStoresTheIdWithoutAWindow) {
    m_host->has_window = false;
    launched("L-2");
    run_launcher(state());
    EXPECT_EQ(m_launch_id->get(), "L-2");
    EXPECT_EQ(m_host->lookups, 1);
    EXPECT_TRUE(m_host->scripts.empty());
    EXPECT_EQ(m_log->seen.size(), 1u);
}

TEST_F(LauncherThread, PostsTheOutdatedRefusalOnceAndStops) {
    unreachable("timeout: global");
    refused("busy");
    outdated();
    launched("never");

    run_launcher(state());

    EXPECT_EQ(m_host->posts, 1);
    EXPECT_EQ(m_log->seen.size(), 3u);
    EXPECT_FALSE(m_launch_id->get().has_value());
    EXPECT_TRUE(m_host->scripts.empty());
    EXPECT_EQ(m_capture.lines().back(),
              "ERROR orlu_app::launcher] the API no longer accepts version 1.0.2\n");
    EXPECT_EQ(m_sleeps, (std::vector<long long>{4, 8}));
}

TEST_F(LauncherThread, SaysSoWhenTheRefusalCannotBePosted) {
    m_host->post_result = Error{"runtime error: failed to send message to the webview"};
    outdated();
    run_launcher(state());
    const std::vector<std::string> expected = {
        "ERROR orlu_app::launcher] the API no longer accepts version 1.0.2\n",
        "ERROR orlu_app] could not say this version is out of date: runtime error: failed to send "
        "message to the webview\n",
    };
    EXPECT_EQ(m_capture.lines(), expected);
    EXPECT_EQ(m_host->posts, 1);
}

TEST_F(LauncherThread, IsNotStoppedByAFailedEvaluation) {
    class FailingHost final : public LaunchHost {
    public:
        Evaluation evaluate_in_exam_window(const std::string&) override {
            return Evaluation::Failed;
        }
        Result<void> post_show_outdated() override { return Result<void>(); }
    };
    launched("L-3");
    auto s = state();
    s.app = std::make_shared<FailingHost>();
    run_launcher(std::move(s));
    EXPECT_EQ(m_launch_id->get(), "L-3");
    EXPECT_EQ(m_capture.lines(),
              (std::vector<std::string>{"INFO  orlu_app::launcher] launched L-3 with the API\n"}));
}

TEST_F(LauncherThread, RunsOnItsOwnThreadWhenSpawned) {
    launched("L-4");
    spawn_launcher(state());
    ASSERT_TRUE(m_host->wait_for_script());
    EXPECT_EQ(m_launch_id->get(), "L-4");
    EXPECT_EQ(m_host->thread_name, "orlu-launcher");
    // The thread ends right after the hand-over; wait for that (bounded) so the fixture outlives
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_host.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(m_host.use_count(), 1);
}
