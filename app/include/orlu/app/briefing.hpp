#pragma once
// The program's five page commands, and the briefing that lists, while the candidate reads it, the
// applications that the lockdown will close.

#include <chrono>
#include <condition_variable>
#include <framework/app.hpp>
#include <framework/ipc.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <orlu/core/config.hpp>
#include <orlu/core/integrity_event.hpp>
#include <string>
#include <vector>

namespace orlu::app {

class EventsWriter;
class PendingStart;

inline constexpr std::chrono::seconds BRIEFING_WAIT{5};
inline constexpr std::chrono::seconds REPORT_INTERVAL{3};

// The answer of `briefing`: the display names, or nothing (written as null).
struct BriefingReply {
    std::optional<std::vector<std::string>> applications;

    // {"applications":[...]} or null, compact.
    [[nodiscard]] std::string to_json() const;
};

// Writes a PageActionBlocked at most once per action every REPORT_INTERVAL. The throttle's lock
// is held while the event is written: this is the one lock taken before the writer's.
class ReportThrottle {
public:
    void report(PageAction action, const EventsWriter& events);

private:
    std::mutex m_lock;
    std::optional<std::map<PageAction, std::chrono::steady_clock::time_point>> m_last;
};

// The process's throttle.
ReportThrottle& report_throttle();

// A channel that carries at most one list from the main thread to a waiting command. Either end
// may go away first; a send after the receiver gave up is dropped.
class ApplicationsChannel {
public:
    // False when the receiver has given up.
    bool send(std::vector<std::string> applications);
    // The sending end is released without an answer.
    void close();
    // Waits until an answer, the close, or `deadline` on the shell's monotonic clock.
    std::optional<std::vector<std::string>>
    receive_until(std::chrono::steady_clock::time_point deadline);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<std::vector<std::string>> m_answer;
    bool m_closed = false;
    bool m_abandoned = false;
};

// The sending end that a posted task holds: closes the channel when released unanswered.
class ApplicationsSender {
public:
    explicit ApplicationsSender(std::shared_ptr<ApplicationsChannel> channel)
        : m_channel(std::move(channel)) {}
    ApplicationsSender(ApplicationsSender&&) noexcept = default;
    ApplicationsSender& operator=(ApplicationsSender&&) noexcept = default;
    ApplicationsSender(const ApplicationsSender&) = delete;
    ApplicationsSender& operator=(const ApplicationsSender&) = delete;
    ~ApplicationsSender();

    void send(std::vector<std::string> applications);

private:
    std::shared_ptr<ApplicationsChannel> m_channel;
};

// The five commands: handles a call of one of them and answers it; any other name is not handled.
bool invoke_handler(framework::Invoke& invoke);

// The managed PendingStart, or none on the roads that never had one.
PendingStart* pending_start_state(const framework::App& app);

// While a SittingStart waits, asks the main thread for the applications the lockdown would close
// and waits at most BRIEFING_WAIT for them. Worker thread.
BriefingReply briefing(const framework::App& app);
// At Launching, takes the waiting SittingStart and begins the sitting on the main thread.
void start_sitting(const framework::App& app);
// With nothing waiting and at Launching or Ready, loads the start page again and watches it.
void try_again(const framework::App& app, const Config& config);
// Asks to leave.
void request_exit(const framework::App& app);
// Records the blocked action, throttled.
void report_blocked(PageAction action, const EventsWriter& events);

} // namespace orlu::app

// The "action" argument: the action's word, or a map whose one key is the word and whose value
// is null.
template <>
struct framework::FromArg<orlu::PageAction> {
    static orlu::Result<orlu::PageAction, framework::ArgError> read(const nlohmann::json& value);
};
