#pragma once
// The channel's commands that read the exam window as the window system sees it, list the
// process's open dialogs, read the page's address, and make the main thread hang.

#include "channel.hpp"

#include <framework/app.hpp>

namespace orlu::test_channel {

void add_window_commands(Channel& channel, const framework::App& app);

} // namespace orlu::test_channel
