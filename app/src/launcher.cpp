#include "orlu/app/launcher.hpp"

#include "orlu/app/package.hpp"
#include "orlu/base/log.hpp"
#include "orlu/base/process.hpp"
#include "orlu/core/build_settings.hpp"
#include "orlu/core/clock.hpp"
#include "orlu/core/text.hpp"
#include "thread_name.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <framework/detached_thread.hpp>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <utility>

namespace orlu::app {

namespace {

constexpr std::string_view TARGET = "orlu_app::launcher";
constexpr std::string_view APP_TARGET = "orlu_app";

using nlohmann::json;

// A missing member, or a step through a value that is not an object, reads as null.
const json* member(const json* value, std::string_view key) {
    if (value == nullptr || !value->is_object())
        return nullptr;
    const auto found = value->find(key);
    return found == value->end() ? nullptr : &*found;
}

const json* path(const json& value, std::initializer_list<std::string_view> keys) {
    const json* at = &value;
    for (const auto key : keys)
        at = member(at, key);
    return at;
}

bool is_string(const json* value) {
    return value != nullptr && value->is_string();
}

} // namespace

std::string debug_form(const LaunchError& error) {
    switch (error.kind) {
    case LaunchError::Kind::Unreachable:
        return fmt::format("Unreachable({})", text::debug_quoted(error.text));
    case LaunchError::Kind::Refused:
        return fmt::format("Refused({})", text::debug_quoted(error.text));
    case LaunchError::Kind::Outdated:
        break;
    }
    return "Outdated";
}

std::string launch_user_agent() {
    return fmt::format("KestrovaLockway/{} ({})", AppIdentity::version, AppIdentity::platform_name);
}

std::string launch_body() {
    return json{{"query", LAUNCH_QUERY}}.dump(2);
}

http::Client launch_agent(std::unique_ptr<http::Transport> transport,
                          const http::Environment& environment, std::chrono::milliseconds timeout) {
    return http::Client(std::move(transport), http::proxy_from_environment(environment), timeout);
}

http::Client launch_agent() {
    http::TransportOptions options;
    // A development build also trusts the devserver's certificate.
    options.extra_ca_file = std::string(build::DEV_CA_FILE);
    return launch_agent(http::make_system_transport(options), http::system_environment());
}

LaunchResult classify_answer(const json& answer) {
    if (const json* errors = member(&answer, "errors");
        errors != nullptr && errors->is_array() && !errors->empty()) {
        for (const auto& error : *errors) {
            const json* code = path(error, {"extensions", "code"});
            if (is_string(code) && code->get_ref<const std::string&>() == "OUTDATED")
                return LaunchError::outdated();
        }
        std::string messages;
        bool first = true;
        for (const auto& error : *errors) {
            const json* message = member(&error, "message");
            if (!is_string(message))
                continue;
            if (!first)
                messages.append("; ");
            messages.append(message->get_ref<const std::string&>());
            first = false;
        }
        return LaunchError::refused(std::move(messages));
    }
    if (const json* id =
            path(answer, {"data", "launchCertificationExamEnvironment", "launch", "id"});
        is_string(id))
        return id->get<std::string>();
    return LaunchError::unreachable("the answer has no launch");
}

LaunchResult request_launch(http::Client& agent, std::string_view endpoint) {
    http::Request request;
    request.method = "POST";
    request.url = std::string(endpoint);
    request.headers = {
        {"Origin", std::string(LAUNCH_ORIGIN)},
        {"User-Agent", launch_user_agent()},
        {"Content-Type", std::string(LAUNCH_CONTENT_TYPE)},
    };
    request.body = launch_body();
    auto response = agent.send(std::move(request));
    if (!response)
        return LaunchError::unreachable(std::move(response.error().text));
    const auto no_answer = [&](std::string_view why) {
        return LaunchError::unreachable(fmt::format("HTTP {}, and no GraphQL answer: {}",
                                                    http::status_text(response->status), why));
    };
    if (!response->body)
        return no_answer(response->body.error().text);
    try {
        // Strict parsing: only whitespace may follow the value.
        return classify_answer(json::parse(response->body.value()));
    } catch (const json::exception& error) {
        return no_answer(fmt::format("json: {}", error.what()));
    }
}

std::chrono::seconds retry_delay(std::uint32_t attempt) noexcept {
    const std::uint32_t shift = std::min<std::uint32_t>(attempt, 5);
    return std::chrono::seconds(std::min<std::uint32_t>(2U << shift, 60));
}

std::string launched_script(std::string_view id) {
    std::string script = "window.__orluLaunched && window.__orluLaunched(";
    try {
        text::append_json_quoted(script, id);
    } catch (...) {
        process::must_not_fail("a string serializes");
    }
    script.append(");");
    return script;
}

void LaunchId::store(std::string id) {
    std::lock_guard guard(m_lock);
    m_id = std::move(id);
}

std::optional<std::string> LaunchId::get() const {
    std::lock_guard guard(m_lock);
    return m_id;
}

void run_launcher(LauncherState state) {
    http::Client agent = state.make_agent ? state.make_agent() : launch_agent();
    std::uint32_t attempt = 0;
    for (;;) {
        auto result = request_launch(agent, state.endpoint);
        if (auto* id = std::get_if<std::string>(&result)) {
            ORLU_INFO(TARGET, "launched {} with the API", *id);
            state.launch_id->store(*id);
            // A failed evaluation loses nothing: the page-load handler delivers the stored id.
            (void)state.app->evaluate_in_exam_window(launched_script(*id));
            return;
        }
        const auto& error = std::get<LaunchError>(result);
        if (error.kind == LaunchError::Kind::Outdated) {
            ORLU_ERROR(TARGET, "the API no longer accepts version {}", AppIdentity::version);
            if (auto posted = state.app->post_show_outdated(); !posted)
                ORLU_ERROR(APP_TARGET, "could not say this version is out of date: {}",
                           posted.error().text);
            return;
        }
        ORLU_WARN(TARGET, "could not launch with the API: {}", debug_form(error));
        ++attempt;
        clock::sleep_for(retry_delay(attempt));
    }
}

void spawn_launcher(std::shared_ptr<LaunchHost> app, std::string endpoint,
                    std::shared_ptr<LaunchId> launch_id) {
    spawn_launcher(LauncherState{std::move(app), std::move(endpoint), std::move(launch_id), {}});
}

void spawn_launcher(LauncherState state) {
    try {
        framework::start_detached([state = std::move(state)]() mutable {
            set_current_thread_name("orlu-launcher");
            run_launcher(std::move(state));
        });
    } catch (const std::system_error&) {
        process::must_not_fail("the launcher's thread starts");
    }
}

} // namespace orlu::app
