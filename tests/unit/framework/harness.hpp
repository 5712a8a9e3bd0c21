#pragma once
// A headless application for the framework's tests: a recording process seam, captured log lines
// and a few stored files.

#include "fakes/log_capture.hpp"
#include "orlu/base/process.hpp"

#include <atomic>
#include <framework/framework.hpp>
#include <framework/headless.hpp>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace framework::testing {

class MemoryFiles final : public StoredFiles {
public:
    std::map<std::string, std::string, std::less<>> files;
    std::vector<std::string> hashes;

    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override {
        auto it = files.find(path);
        if (it == files.end())
            return std::nullopt;
        return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
    }
    void entries(const std::function<void(std::string_view, std::span<const std::uint8_t>)>& visit)
        const override {
        for (const auto& [path, text] : files)
            visit(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    std::vector<std::string> script_hashes(std::string_view) const override { return hashes; }
};

// Records exits and restarts instead of ending the process; restores the real seams on leaving.
class ProcessRecorder {
public:
    ProcessRecorder()
        : m_previous_exit(orlu::process::set_exit_hook([this](int code) {
              std::lock_guard guard(m_lock);
              m_codes.push_back(code);
          })),
          m_previous_start(process::set_start_again_hook([this]() -> orlu::Result<void> {
              ++m_starts;
              return {};
          })) {}
    ~ProcessRecorder() {
        process::set_start_again_hook(std::move(m_previous_start));
        orlu::process::set_exit_hook(std::move(m_previous_exit));
    }
    ProcessRecorder(const ProcessRecorder&) = delete;
    ProcessRecorder& operator=(const ProcessRecorder&) = delete;

    std::vector<int> codes() const {
        std::lock_guard guard(m_lock);
        return m_codes;
    }
    int starts() const { return m_starts.load(); }

private:
    mutable std::mutex m_lock;
    std::vector<int> m_codes;
    std::atomic<int> m_starts{0};
    orlu::process::ExitHook m_previous_exit;
    process::StartAgainHook m_previous_start;
};

// Keeps every log line as "LEVEL target: message", the framework's lines among them.
class LogLines {
public:
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        // Each captured line reads "LEVEL target] message\n", the level padded to five.
        for (auto line : m_capture.lines()) {
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            const auto level_end = line.find(' ');
            const auto target_start = line.find_first_not_of(' ', level_end);
            const auto close = line.find("] ", target_start);
            if (level_end == std::string::npos || target_start == std::string::npos ||
                close == std::string::npos) {
                out.push_back(line);
                continue;
            }
            out.push_back(line.substr(0, level_end) + " " +
                          line.substr(target_start, close - target_start) + ": " +
                          line.substr(close + 2));
        }
        return out;
    }
    bool contains(std::string_view line) const {
        for (const auto& l : lines())
            if (l == line)
                return true;
        return false;
    }

private:
    orlu::testing::LogCapture m_capture{"trace"};
};

inline Context test_context() {
    Context context;
    context.identity = Identity{"Test App", "com.example.test", "1.0.0"};
    context.security_policy = "default-src 'self'";
    auto files = std::make_shared<MemoryFiles>();
    files->files["/index.html"] = "<html>index</html>";
    context.stored_files = files;
    context.permissions.add_app_permissions({
        Permission{"allow-ping", std::nullopt, {"ping"}, {}},
        Permission{"allow-pong", std::nullopt, {"pong"}, {}},
        Permission{"deny-ping", std::nullopt, {}, {"ping"}},
    });
    return context;
}

// An application on the headless backend, built and run; the test's thread is its main thread.
struct HeadlessApp {
    std::shared_ptr<headless::Backend> backend = std::make_shared<headless::Backend>();
    std::optional<App> app;
    std::vector<std::string> events;

    void start(Builder builder = Builder(), Context context = test_context(),
               RunEventHandler extra = {}) {
        auto built = builder.build(std::move(context), backend);
        ASSERT_TRUE(built) << built.error().text;
        app.emplace(built.value());
        app->run([this, extra](const App& handle, RunEvent& event) {
            events.push_back(describe(event));
            if (extra)
                extra(handle, event);
        });
    }

    static std::string describe(const RunEvent& event) {
        switch (event.kind) {
        case RunEvent::Kind::Ready:
            return "Ready";
        case RunEvent::Kind::ExitRequested:
            return event.code ? "ExitRequested(" + std::to_string(*event.code) + ")"
                              : "ExitRequested(none)";
        case RunEvent::Kind::Exit:
            return "Exit";
        case RunEvent::Kind::CloseRequested:
            return "CloseRequested(" + event.label + ")";
        case RunEvent::Kind::WindowDestroyed:
            return "WindowDestroyed(" + event.label + ")";
        case RunEvent::Kind::SessionEnding:
            return "SessionEnding";
        }
        return "?";
    }

    // Grants local pages of `label` the permissions, opens that window and answers its page.
    headless::Window* local_page(std::vector<std::string> permissions, std::string label = "main") {
        CapabilityBuilder capability("local");
        capability.window(label).local(true);
        for (auto& permission : permissions)
            capability.permission(std::move(permission));
        auto added = app->add_capability(std::move(capability));
        EXPECT_TRUE(added) << (added ? "" : added.error().text);
        window(label);
        return backend->window(label);
    }

    WebviewWindow window(std::string label = "main",
                         WebviewUrl url = WebviewUrl::app("index.html")) {
        auto built = WebviewWindowBuilder(*app, std::move(label), std::move(url)).build();
        EXPECT_TRUE(built) << (built ? "" : built.error().text);
        return built.value();
    }
};

} // namespace framework::testing
