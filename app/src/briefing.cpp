#include "orlu/base/log.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <orlu/app/briefing.hpp>
#include <orlu/app/events.hpp>
#include <orlu/app/exit.hpp>
#include <orlu/app/lib.hpp>
#include <orlu/app/lockdown_slot.hpp>
#include <orlu/app/page_watch.hpp>
#include <orlu/app/session.hpp>
#include <orlu/app/window.hpp>
#include <orlu/core/clock.hpp>

namespace orlu::app {

namespace {

// How long the waiting command sleeps between looks at the shell's clock: the clock seam may be
// a test's, which no condition variable can follow.
constexpr std::chrono::milliseconds WAIT_SLICE{20};

constexpr std::string_view TARGET = "orlu_app::briefing";

// The action words in the order the refusal lists them.
constexpr std::array<std::string_view, 6> ACTION_WORDS = {"paste", "drop", "file_picker",
                                                          "print", "save", "open"};

orlu::Result<PageAction, framework::ArgError> action_of_word(std::string_view word) {
    if (const std::optional<PageAction> action = parse_page_action(word))
        return *action;
    return framework::ArgError{framework::unknown_variant(word, ACTION_WORDS)};
}

// The briefing's main-thread task: the lockdown's list, or an empty one while the slot is busy.
void collect_applications(ApplicationsSender& sender) {
    sender.send(LockdownSlot::applications());
}

// The sitting's main-thread task.
void start_sitting_task(const framework::App& app, SittingStart start) {
    if (auto begun = begin_sitting(app, std::move(start)); !begun)
        ORLU_ERROR(TARGET, "could not start the sitting: {}", begun.error().text);
}

} // namespace

std::string BriefingReply::to_json() const {
    if (!applications)
        return "null";
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["applications"] = *applications;
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void ReportThrottle::report(PageAction action, const EventsWriter& events) {
    std::lock_guard guard(m_lock);
    if (!m_last)
        m_last.emplace();
    const auto now = clock::monotonic_now();
    if (const auto last = m_last->find(action); last != m_last->end()) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - last->second);
        if (last->second > now || elapsed < REPORT_INTERVAL)
            return;
    }
    (*m_last)[action] = now;
    write_integrity_event(events, event::PageActionBlocked{.action = action});
}

ReportThrottle& report_throttle() {
    static ReportThrottle throttle;
    return throttle;
}

bool ApplicationsChannel::send(std::vector<std::string> applications) {
    {
        std::lock_guard guard(m_lock);
        if (m_abandoned || m_closed || m_answer)
            return false;
        m_answer = std::move(applications);
    }
    m_changed.notify_all();
    return true;
}

void ApplicationsChannel::close() {
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
    }
    m_changed.notify_all();
}

std::optional<std::vector<std::string>>
ApplicationsChannel::receive_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_lock);
    for (;;) {
        if (m_answer)
            return std::move(m_answer);
        if (m_closed)
            break;
        const auto now = clock::monotonic_now();
        if (now >= deadline)
            break;
        const auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
        m_changed.wait_for(lock, std::min<std::chrono::nanoseconds>(remaining, WAIT_SLICE));
    }
    // A later answer is lost.
    m_abandoned = true;
    return std::nullopt;
}

ApplicationsSender::~ApplicationsSender() {
    if (m_channel)
        m_channel->close();
}

void ApplicationsSender::send(std::vector<std::string> applications) {
    if (!m_channel)
        return;
    // A failed send, because the command stopped waiting, drops the list.
    m_channel->send(std::move(applications));
    m_channel.reset();
}

PendingStart* pending_start_state(const framework::App& app) {
    return app.try_state<PendingStart>();
}

BriefingReply briefing(const framework::App& app) {
    const PendingStart* pending = pending_start_state(app);
    if (pending == nullptr || !pending->waiting())
        return {};
    auto channel = std::make_shared<ApplicationsChannel>();
    // The task holds the sending end; a task that is dropped unrun closes the channel.
    auto sender = std::make_shared<ApplicationsSender>(channel);
    auto posted = app.run_on_main_thread([sender] { collect_applications(*sender); });
    sender.reset();
    if (!posted)
        return {};
    return BriefingReply{channel->receive_until(clock::monotonic_now() + BRIEFING_WAIT)};
}

void start_sitting(const framework::App& app) {
    if (app.state<SessionState>().phase() != SessionPhase::Launching)
        return;
    PendingStart* pending = pending_start_state(app);
    if (pending == nullptr)
        return;
    std::optional<SittingStart> start = pending->take();
    if (!start)
        return;
    auto held = std::make_shared<SittingStart>(std::move(*start));
    auto posted =
        app.run_on_main_thread([app, held] { start_sitting_task(app, std::move(*held)); });
    // The SittingStart went with the failed task: this run can no longer begin the sitting.
    if (!posted)
        ORLU_ERROR(TARGET, "could not reach the main thread to start the sitting: {}",
                   posted.error().text);
}

void try_again(const framework::App& app, const Config& config) {
    const PendingStart* pending = pending_start_state(app);
    const bool waiting = pending != nullptr && pending->waiting();
    const SessionPhase phase = app.state<SessionState>().phase();
    if (waiting || (phase != SessionPhase::Launching && phase != SessionPhase::Ready))
        return;
    ORLU_INFO("orlu_app", "trying again");
    const std::optional<framework::WebviewWindow> window = exam_window(app);
    if (!window)
        return;
    if (auto done = window->navigate(std::string(config.start_url.get_href())); done)
        PageWatch::watch(app);
    else
        ORLU_ERROR("orlu_app", "could not try again: {}", done.error().text);
}

void request_exit(const framework::App& app) {
    confirm_leave(app);
}

void report_blocked(PageAction action, const EventsWriter& events) {
    report_throttle().report(action, events);
}

bool invoke_handler(framework::Invoke& invoke) {
    const std::string& command = invoke.command();
    if (command == "briefing") {
        invoke.run_async([](framework::Invoke call) {
            const BriefingReply reply = briefing(call.app());
            call.resolve(reply.applications ? nlohmann::json{{"applications", *reply.applications}}
                                            : nlohmann::json(nullptr));
        });
        return true;
    }
    if (command == "try_again") {
        auto config = invoke.state<Config>("config");
        if (!config) {
            invoke.reject(config.error().text);
            return true;
        }
        try_again(invoke.app(), **config);
        invoke.resolve(nullptr);
        return true;
    }
    if (command == "request_exit") {
        request_exit(invoke.app());
        invoke.resolve(nullptr);
        return true;
    }
    if (command == "start_sitting") {
        start_sitting(invoke.app());
        invoke.resolve(nullptr);
        return true;
    }
    if (command == "report_blocked") {
        auto action = invoke.arg<PageAction>("action");
        if (!action) {
            invoke.reject(action.error().text);
            return true;
        }
        auto events = invoke.state<EventsWriter>("events");
        if (!events) {
            invoke.reject(events.error().text);
            return true;
        }
        report_blocked(*action, **events);
        invoke.resolve(nullptr);
        return true;
    }
    return false;
}

} // namespace orlu::app

orlu::Result<orlu::PageAction, framework::ArgError>
framework::FromArg<orlu::PageAction>::read(const nlohmann::json& value) {
    if (value.is_string())
        return orlu::app::action_of_word(value.get_ref<const std::string&>());
    if (value.is_object()) {
        if (value.size() != 1)
            return ArgError{invalid_value(value, "map with a single key")};
        const auto entry = value.begin();
        auto action = orlu::app::action_of_word(entry.key());
        if (!action)
            return action;
        if (!entry.value().is_null())
            return ArgError{invalid_type(entry.value(), "unit")};
        return action;
    }
    return ArgError{invalid_type(value, "string or map")};
}
