#include "orlu/app/lib.hpp"

#include "orlu/app/briefing.hpp"
#include "orlu/app/exit.hpp"
#include "orlu/app/global_shortcuts.hpp"
#include "orlu/app/lockdown_platform.hpp"
#include "orlu/app/lockdown_slot.hpp"
#include "orlu/app/log_file.hpp"
#include "orlu/app/package.hpp"
#include "orlu/app/page_script.hpp"
#include "orlu/app/page_watch.hpp"
#include "orlu/app/session.hpp"
#include "orlu/app/webview2.hpp"
#include "orlu/app/window.hpp"
#include "orlu/base/log.hpp"
#include "orlu/base/process.hpp"
#include "orlu/core/exit_codes.hpp"
#include "platform.hpp"

#include <exception>
#include <framework/dialog.hpp>
#include <framework/global_shortcut.hpp>

namespace orlu::app {
namespace {

constexpr std::string_view TARGET = "orlu_app";

// The seven framing operations, in order; the first refusal ends the framing.
Result<void> frame_for_sitting(const framework::WebviewWindow& window) {
    ORLU_TRY(window.set_decorations(false));
    ORLU_TRY(window.set_resizable(false));
    ORLU_TRY(window.set_minimizable(false));
    ORLU_TRY(window.set_maximizable(false));
    ORLU_TRY(window.set_closable(false));
    ORLU_TRY(window.set_always_on_top(true));
    ORLU_TRY(window.set_fullscreen(true));
    return {};
}

// The launcher's view of the application: the exam window's script evaluation and the main
// thread, both safe to reach from the launcher's thread.
class ShellLaunchHost final : public LaunchHost {
public:
    explicit ShellLaunchHost(framework::App app) : m_app(std::move(app)) {}

    Evaluation evaluate_in_exam_window(const std::string& script) override {
        auto window = exam_window(m_app);
        if (!window)
            return Evaluation::NoWindow;
        return window->eval(script) ? Evaluation::Queued : Evaluation::Failed;
    }

    Result<void> post_show_outdated() override {
        return m_app.run_on_main_thread([app = m_app] { show_outdated(app); });
    }

private:
    framework::App m_app;
};

Result<ExamWindowHandle> win32_handle(const framework::WebviewWindow& window) {
    const auto handle = ORLU_TRY(window.native_handle());
    if (handle.kind != framework::NativeHandle::Kind::Win32)
        return make_error(std::string(REASON_NOT_WIN32));
    return ExamWindowHandle{Win32Window{handle.value}};
}

} // namespace

PendingStart::PendingStart(std::optional<SittingStart> start) : m_start(std::move(start)) {}

PendingStart::PendingStart(PendingStart&& other) noexcept {
    std::lock_guard guard(other.m_lock);
    m_start = std::move(other.m_start);
}

std::optional<SittingStart> PendingStart::take() {
    std::lock_guard guard(m_lock);
    return std::exchange(m_start, std::nullopt);
}

bool PendingStart::waiting() const {
    std::lock_guard guard(m_lock);
    return m_start.has_value();
}

bool sitting_start_waiting(const framework::App& app) {
    const auto* pending = app.try_state<PendingStart>();
    return pending != nullptr && pending->waiting();
}

void manage_pending_start(const framework::App& app, SittingStart start) {
    (void)app.manage(PendingStart(std::move(start)));
}

Result<void> begin_sitting(const framework::App& app, SittingStart start) {
    auto window = exam_window(app);
    if (!window)
        return make_error("the exam window is gone");

    if (start.lockdown) {
        const auto handle = ORLU_TRY(win32_handle(*window));
        ORLU_TRY(frame_for_sitting(*window));
        std::optional<LockdownReport> report;
        LockdownSlot::with_writer([&](Lockdown& lockdown) { report = lockdown.apply(handle); });
        // The slot's mark is released before anything else happens.
        if (report) {
            LOCKDOWN_ENGAGED.exchange(true);
            // The JSON form is only built when the line can be written.
            if (log::enabled(log::Level::Info, TARGET))
                ORLU_INFO(TARGET, "lockdown applied: {}", report_json(*report));
        } else {
            ORLU_ERROR(TARGET, "the lockdown is off: none was prepared");
        }
        spawn_tick(app, start.tick_interval, start.events);
        spawn_watchdog(start.watchdog_seconds);
        register_leave_shortcut(app);
    }

    if (!start.config.api_url) {
        ORLU_WARN(TARGET, "not launching with an API");
        start.launch_id.reset();
    } else {
        const std::string endpoint(start.config.api_url->get_href());
        ORLU_INFO(TARGET, "launching with {}", endpoint);
        spawn_launcher(std::make_shared<ShellLaunchHost>(app), endpoint,
                       std::move(start.launch_id));
    }

    ORLU_TRY(window->navigate(std::string(start.config.start_url.get_href())));
    PageWatch::watch(app);
    return {};
}

} // namespace orlu::app

namespace orlu::app {
namespace {

constexpr std::size_t CONTEXT_STACK_SIZE = 8 * 1024 * 1024;

std::optional<Refusal> refusal_check(LockdownPlatform* platform, const ShellOptions& options) {
    if (platform == nullptr)
        return std::nullopt;
    const std::optional<bool> virtual_machine = platform->virtual_machine();
    const bool remote_session = platform->remote_session();
    if (virtual_machine.value_or(false) && options.refuse_virtual_machine)
        return Refusal::VirtualMachine;
    if (remote_session && options.refuse_remote_session)
        return Refusal::RemoteSession;
    return std::nullopt;
}

ExamWindowMode window_mode(const ShellOptions& options) {
    if (!options.lockdown)
        return ExamWindowMode::Plain;
    return options.briefing ? ExamWindowMode::Briefing : ExamWindowMode::Locked;
}

} // namespace

Result<void> setup_app(framework::App& app, Config config, ShellOptions options) {
    // Open the log file; only a log folder that cannot be resolved stops the hook.
    ORLU_TRY(open_log_file());

    // Handle termination requests (signals, console control events).
    if (auto installed = install_termination_handler(app); !installed)
        ORLU_ERROR("orlu_app::exit", "could not handle termination signals: {}",
                   installed.error().text);

    // Keep the configuration for the page commands.
    (void)app.manage(config);

    // Open the integrity-events file beside the log.
    const auto folder = ORLU_TRY(resolve_log_folder());
    EventsWriter events = open_events_writer(folder);
    (void)app.manage(events);

    // No launch id until the launcher has one.
    auto launch_id = std::make_shared<LaunchId>();
    (void)app.manage(launch_id);

    // Add what the pages may call.
    ORLU_TRY(add_page_capabilities(app));

    // Refuse a virtual machine or a remote session.
    std::optional<Refusal> refusal;
    if (options.lockdown) {
        refusal = refusal_check(lockdown_platform(), options);
        if (refusal) {
            ORLU_ERROR(TARGET, "refusing to run: {}", refusal_name(*refusal));
            options.lockdown = false;
            app.state<SessionState>().refuse();
        }
    } else {
        ORLU_WARN(TARGET, "the lockdown is off (--no-lockdown)");
    }

    // Build the page script, carrying the refusal when there is one.
    std::string script = page_script(page_settings(config, std::nullopt, refusal));

    // Create the exam window, then apply its web engine's settings and handlers.
    auto window = ORLU_TRY(
        create_exam_window(app, config, options, window_mode(options), std::move(script), events));
    ORLU_TRY(configure_webview2(app, window, config.frontend, events));

    // A refused machine stops here: no lockdown, no sitting, no launcher.
    if (refusal)
        return {};

    // Prepare the lockdown without applying it.
    if (options.lockdown) {
        LockdownPlatform* platform = lockdown_platform();
        if (platform != nullptr)
            install_lockdown(platform->make_lockdown(options.report_only));
    }

    // On the briefing road wait for the candidate's Continue; otherwise begin the sitting at once.
    SittingStart start{
        .config = config,
        .tick_interval = tick_interval_from_ms(config.tick_interval_ms),
        .events = events,
        .launch_id = launch_id,
        .watchdog_seconds = options.watchdog_seconds,
        .lockdown = options.lockdown,
    };
    if (options.lockdown && options.briefing) {
        manage_pending_start(app, std::move(start));
        ORLU_TRY(window.set_focus());
        ORLU_INFO(TARGET, "waiting for the candidate to continue");
        return {};
    }
    return begin_sitting(app, std::move(start));
}

void register_shell(framework::Builder& builder, Config config, ShellOptions options) {
    builder.service(framework::message_dialog_service());
    builder.manage(SessionState{});
    builder.manage(PageWatch{});
    builder.invoke_handler(invoke_handler);
    builder.service(framework::global_shortcut_service(on_leave_shortcut));
    builder.setup(
        [config = std::move(config), options](framework::App& app) mutable -> Result<void> {
            return setup_app(app, std::move(config), options);
        });
}

void run(framework::MakeBackend make_backend, std::vector<framework::Service> extra_services) {
    START_INSTANT.set(clock::monotonic_now());
    install_logger();
    Config config = built_in_config();
    ShellOptions options = built_in_options();
    ORLU_INFO(TARGET, "Kestrova Lockway {} opening {}", AppIdentity::version,
              config.start_url.get_href());
    if (auto path = executable_path())
        ORLU_INFO(TARGET, "running {}", *path);

    framework::Builder builder;
    register_shell(builder, config, options);
    for (auto& service : extra_services)
        builder.service(std::move(service));

    // The package's context is built on a thread of its own with an 8 MiB stack, so that building
    // it does not depend on how large the main thread's stack happens to be.
    auto context = build_on_large_stack(CONTEXT_STACK_SIZE, [] { return create_context(); });
    if (!context)
        process::must_not_fail("unable to create thread with 8MiB stack");

    auto backend = make_backend();
    if (!backend)
        process::must_not_fail("the shell starts");
    auto app = builder.build(framework_context(std::move(*context)), std::move(*backend));
    if (!app)
        process::must_not_fail("the shell starts");
    app->run(on_run_event);
    process::exit(process::EXIT_ORDERLY);
}

} // namespace orlu::app
