#include "framework/global_shortcut.hpp"

#include "app_state.hpp"
#include "orlu/base/log.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace framework {
namespace {
constexpr std::string_view TARGET = "framework::global_shortcut";
}

struct GlobalShortcutService::Shared {
    std::weak_ptr<detail::AppState> app;
    ShortcutHandler handler;
    mutable std::mutex lock;
    std::vector<Shortcut> registered;
};

GlobalShortcutService::GlobalShortcutService(App app, ShortcutHandler handler)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->app = app.inner();
    m_shared->handler = std::move(handler);
}

orlu::Result<void> GlobalShortcutService::register_shortcut(Shortcut shortcut) const {
    auto app = m_shared->app.lock();
    if (!app)
        return orlu::make_error(std::string(LOOP_GONE));
    auto shared = m_shared;
    return detail::call_on_main(*app, [app, shared, shortcut]() -> orlu::Result<void> {
        {
            std::lock_guard guard(shared->lock);
            if (std::find(shared->registered.begin(), shared->registered.end(), shortcut) !=
                shared->registered.end())
                return orlu::make_error(
                    fmt::format("the shortcut {} is registered already", describe(shortcut)));
        }
        auto made = app->backend->register_shortcut(shortcut);
        if (!made)
            return made;
        std::lock_guard guard(shared->lock);
        shared->registered.push_back(shortcut);
        return {};
    });
}

orlu::Result<void> GlobalShortcutService::unregister_shortcut(Shortcut shortcut) const {
    auto app = m_shared->app.lock();
    if (!app)
        return orlu::make_error(std::string(LOOP_GONE));
    auto shared = m_shared;
    return detail::call_on_main(*app, [app, shared, shortcut]() -> orlu::Result<void> {
        {
            std::lock_guard guard(shared->lock);
            auto it = std::find(shared->registered.begin(), shared->registered.end(), shortcut);
            if (it == shared->registered.end())
                return orlu::make_error(
                    fmt::format("the shortcut {} is not registered", describe(shortcut)));
        }
        auto removed = app->backend->unregister_shortcut(shortcut);
        if (!removed)
            return removed;
        std::lock_guard guard(shared->lock);
        shared->registered.erase(
            std::remove(shared->registered.begin(), shared->registered.end(), shortcut),
            shared->registered.end());
        return {};
    });
}

bool GlobalShortcutService::is_registered(Shortcut shortcut) const {
    std::lock_guard guard(m_shared->lock);
    return std::find(m_shared->registered.begin(), m_shared->registered.end(), shortcut) !=
           m_shared->registered.end();
}

void GlobalShortcutService::deliver(const Shortcut& shortcut, ShortcutState state) const {
    if (!is_registered(shortcut))
        return;
    auto app = m_shared->app.lock();
    if (!app || !m_shared->handler)
        return;
    try {
        m_shared->handler(app->handle(), shortcut, state);
    } catch (const std::exception& error) {
        ORLU_ERROR(TARGET, "the shortcut handler failed: {}", error.what());
    } catch (...) {
        ORLU_ERROR(TARGET, "the shortcut handler failed");
    }
}

Service global_shortcut_service(ShortcutHandler handler) {
    Service service;
    service.name = "global-shortcut";
    service.permission_key = "global-shortcut";
    service.permissions = {
        Permission{"allow-register", std::nullopt, {"global-shortcut:register"}, {}},
        Permission{"allow-unregister", std::nullopt, {"global-shortcut:unregister"}, {}},
        Permission{"allow-is-registered", std::nullopt, {"global-shortcut:is_registered"}, {}},
    };
    service.setup = [handler = std::move(handler)](App& app) {
        app.manage(GlobalShortcutService(app, handler));
    };
    return service;
}

} // namespace framework
