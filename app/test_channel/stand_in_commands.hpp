#pragma once
// The channel's commands that act as the exam window's page and raise the stand-in engine's
// events: what a page and a web engine would do, driven by the test.

#include "channel.hpp"

#include <framework/app.hpp>

namespace orlu::test_channel {

void add_stand_in_commands(Channel& channel, const framework::App& app);

} // namespace orlu::test_channel
