#pragma once
// The program's entry and start-up, and beginning the sitting: framing the exam window, applying
// the lockdown around it, starting the threads that keep it in force, the launcher, and sending the
// window to the exam's start page.

#include "orlu/app/events.hpp"
#include "orlu/app/launcher.hpp"
#include "orlu/app/shell.hpp"
#include "orlu/base/result.hpp"
#include "orlu/core/config.hpp"

#include <cstdint>
#include <framework/app.hpp>
#include <framework/backend.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orlu::app {

// What begin_sitting needs, built by the start-up hook once the lockdown is installed.
struct SittingStart {
    Config config;
    TickInterval tick_interval;
    EventsWriter events;
    std::shared_ptr<LaunchId> launch_id;
    std::uint32_t watchdog_seconds = 30;
    bool lockdown = false;
};

// The managed SittingStart that waits for the candidate's Continue (briefing road only). Once
// taken, it is never put back.
class PendingStart {
public:
    explicit PendingStart(std::optional<SittingStart> start = std::nullopt);
    PendingStart(PendingStart&& other) noexcept;
    PendingStart& operator=(PendingStart&&) = delete;

    [[nodiscard]] std::optional<SittingStart> take();
    [[nodiscard]] bool waiting() const;

private:
    mutable std::mutex m_lock;
    std::optional<SittingStart> m_start;
};

// Whether a SittingStart waits; a missing PendingStart counts as an empty one.
[[nodiscard]] bool sitting_start_waiting(const framework::App& app);

// Stores a PendingStart holding `start`; were one stored already, the new one is released.
void manage_pending_start(const framework::App& app, SittingStart start);

// Main thread. The first failure ends it and is returned; nothing done before it is undone.
[[nodiscard]] Result<void> begin_sitting(const framework::App& app, SittingStart start);

// The start-up hook: opens the log and events files, refuses a virtual machine or a remote
// session, creates the exam window, prepares the lockdown and either waits for the candidate's
// Continue or begins the sitting. Main thread, once.
[[nodiscard]] Result<void> setup_app(framework::App& app, Config config, ShellOptions options);

// Everything `run` registers before the loop starts, in order, on `builder`: the dialog service,
// SessionState, PageWatch, the command handler, the global-shortcut service and the start-up hook.
void register_shell(framework::Builder& builder, Config config, ShellOptions options);

// The program's entry, on the platform backend `make_backend` makes (named by main), with further
// services registered after the shell's own (the end-to-end build's test channel). Never returns
// (exit codes 0, 70, 101 or 130).
[[noreturn]] void run(framework::MakeBackend make_backend,
                      std::vector<framework::Service> extra_services = {});

} // namespace orlu::app
