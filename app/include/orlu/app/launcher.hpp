#pragma once
// The launcher: one thread that asks the maker's GraphQL API for a launch id, retries while the API
// can't be reached or refuses, and hands the id to the exam page (or the outdated refusal to the
// shell). One attempt is one fixed, anonymous POST; its answer sorts into a launch id or exactly
// one LaunchError.

#include "orlu/app/http.hpp"
#include "orlu/base/result.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orlu::app {

inline constexpr std::string_view LAUNCH_QUERY = "mutation LaunchCertificationExamEnvironment {\n"
                                                 "  launchCertificationExamEnvironment {\n"
                                                 "    launch { id }\n"
                                                 "  }\n"
                                                 "}";
inline constexpr std::string_view LAUNCH_ORIGIN = "kestrova-lockway://launch";
inline constexpr std::string_view LAUNCH_CONTENT_TYPE = "application/json; charset=utf-8";

// The failure of one attempt.
struct LaunchError {
    enum class Kind : std::uint8_t {
        Unreachable, // no usable GraphQL answer; the text says why
        Refused,     // GraphQL errors, none outdated; the text joins their messages
        Outdated,    // the API no longer accepts this version
    };
    Kind kind;
    std::string text; // empty for Outdated

    static LaunchError unreachable(std::string text) {
        return {Kind::Unreachable, std::move(text)};
    }
    static LaunchError refused(std::string text) { return {Kind::Refused, std::move(text)}; }
    static LaunchError outdated() { return {Kind::Outdated, {}}; }

    bool operator==(const LaunchError&) const = default;
};

// Unreachable("timeout: global"), Refused("a; b"), Outdated.
std::string debug_form(const LaunchError& error);

// A launch id, or why there is none.
using LaunchResult = std::variant<std::string, LaunchError>;

// "KestrovaLockway/1.0.2 (windows)".
std::string launch_user_agent();
// {"query": LAUNCH_QUERY} in two-space indented form, without a final line feed (129 bytes).
std::string launch_body();

// The configured HTTP client: the system's transport, the proxy read from the environment now.
http::Client launch_agent();
// The same client over another transport or environment (tests).
http::Client launch_agent(std::unique_ptr<http::Transport> transport,
                          const http::Environment& environment,
                          std::chrono::milliseconds timeout = http::OVERALL_TIMEOUT);

// One attempt; blocks for at most the client's time-out and logs nothing.
LaunchResult request_launch(http::Client& agent, std::string_view endpoint);

// Sorts a parsed answer: errors win, then the launch id, else Unreachable.
LaunchResult classify_answer(const nlohmann::json& answer);

// The pause after the n-th failed attempt: 4, 8, 16, 32, then 60 seconds.
std::chrono::seconds retry_delay(std::uint32_t attempt) noexcept;

// window.__orluLaunched && window.__orluLaunched("<id as a JSON string>");
std::string launched_script(std::string_view id);

// The launch id, once the API has answered with one. Shared by the launcher thread (the writer) and
// the page-load handler; the lock is held only to copy or replace the value.
class LaunchId {
public:
    void store(std::string id);
    [[nodiscard]] std::optional<std::string> get() const;

private:
    mutable std::mutex m_lock;
    std::optional<std::string> m_id;
};

// What the launcher thread needs from the application, all of it safe to call from any thread.
class LaunchHost {
public:
    enum class Evaluation : std::uint8_t { Queued, NoWindow, Failed };

    virtual ~LaunchHost() = default;
    // Looks up the exam window and queues the script in its web view.
    virtual Evaluation evaluate_in_exam_window(const std::string& script) = 0;
    // Posts show_outdated to the main thread; the framework's error text when it cannot.
    virtual Result<void> post_show_outdated() = 0;
};

// Everything the launcher thread owns, moved into it at start.
struct LauncherState {
    std::shared_ptr<LaunchHost> app;
    std::string endpoint; // the API endpoint's text form
    std::shared_ptr<LaunchId> launch_id;
    // Builds the client once the thread runs; launch_agent() unless a test gives another.
    std::function<http::Client()> make_agent;
};

// The thread's body: attempts until a launch id or Outdated, pausing through the clock seam.
void run_launcher(LauncherState state);

// Starts "orlu-launcher" and lets it go; ends the program with "the launcher's thread starts" when
// the thread cannot start.
void spawn_launcher(std::shared_ptr<LaunchHost> app, std::string endpoint,
                    std::shared_ptr<LaunchId> launch_id);
void spawn_launcher(LauncherState state);

} // namespace orlu::app
