#pragma once
// A headless application for the framework's tests: a recording process seam, captured log lines
// and a few stored files.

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

// Records exits and restarts instead of ending the process; restores the real seam on leaving.
class ProcessRecorder {
public:
    ProcessRecorder() {
        process::set_hooks(process::Hooks{[this](int code) {
                                              std::lock_guard guard(m_lock);
                                              m_codes.push_back(code);
                                          },
                                          [this]() -> orlu::Result<void> {
                                              ++m_starts;
                                              return {};
                                          }});
    }
    ~ProcessRecorder() { process::set_hooks({}); }

    std::vector<int> codes() const {
        std::lock_guard guard(m_lock);
        return m_codes;
    }
    int starts() const { return m_starts.load(); }

private:
    mutable std::mutex m_lock;
    std::vector<int> m_codes;
    std::atomic<int> m_starts{0};
};

// Keeps the framework's log lines as "LEVEL target: message".
class LogLines {
public:
    LogLines() {
        set_log_handler([this](LogLevel level, std::string_view target, std::string_view message) {
            std::lock_guard guard(m_lock);
            m_lines.push_back(std::string(level_name(level)) + " " + std::string(target) + ": " +
                              std::string(message));
        });
    }
    ~LogLines() { set_log_handler({}); }

    std::vector<std::string> lines() const {
        std::lock_guard guard(m_lock);
        return m_lines;
    }
    bool contains(std::string_view line) const {
        for (const auto& l : lines())
            if (l == line)
                return true;
        return false;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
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
