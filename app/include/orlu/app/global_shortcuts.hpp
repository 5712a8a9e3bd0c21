#pragma once
// Ctrl+Q as a system-wide request to leave while the sitting runs with the lockdown on.

#include <framework/global_shortcut.hpp>
#include <framework/shortcut.hpp>

namespace orlu::app {

inline constexpr framework::Shortcut LEAVE_SHORTCUT{framework::modifiers::CONTROL,
                                                    framework::Key::KeyQ};
inline constexpr std::uint32_t LEAVE_SHORTCUT_ID = 524323;
static_assert(LEAVE_SHORTCUT.id() == LEAVE_SHORTCUT_ID);

// Registers LEAVE_SHORTCUT; its presses reach the service's start-up handler, on_leave_shortcut.
// A failure is logged once and the page's own Ctrl+Q remains.
void register_leave_shortcut(const framework::App& app);

// The global-shortcut service's handler: a press of the leave shortcut asks to leave.
void on_leave_shortcut(const framework::App& app, const framework::Shortcut& shortcut,
                       framework::ShortcutState state);

} // namespace orlu::app
