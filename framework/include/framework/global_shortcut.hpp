#pragma once
// The global-shortcut service: system-wide shortcuts for this process and one handler for their
// presses and releases.

#include "framework/app.hpp"
#include "framework/shortcut.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace framework {

using ShortcutHandler =
    std::function<void(const App& app, const Shortcut& shortcut, ShortcutState state)>;

class GlobalShortcutService {
public:
    static constexpr std::string_view STATE_NAME =
        "framework::global_shortcut::GlobalShortcutService";

    GlobalShortcutService(App app, ShortcutHandler handler);

    // Carried out on the main thread (at once when called there); answers success or the
    // error's text.
    [[nodiscard]] orlu::Result<void> register_shortcut(Shortcut shortcut) const;
    [[nodiscard]] orlu::Result<void> unregister_shortcut(Shortcut shortcut) const;
    [[nodiscard]] bool is_registered(Shortcut shortcut) const;

    // The backend's report of a press or release (main thread).
    void deliver(const Shortcut& shortcut, ShortcutState state) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

// Register with Builder::service.
Service global_shortcut_service(ShortcutHandler handler);

} // namespace framework
