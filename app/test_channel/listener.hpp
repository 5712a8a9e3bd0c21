#pragma once
// The test channel's loopback listener: a thread that accepts one connection after another on
// 127.0.0.1, reads request lines and writes each answer line. The port it got is written to the
// file the environment variable names, once the listener is ready.

#include "channel.hpp"

#include <memory>

namespace orlu::test_channel {

inline constexpr std::string_view PORT_FILE_VARIABLE = "ORLU_TEST_CHANNEL_FILE";

// Starts the listener thread (it lives until the process ends); fails when the variable is unset
// or the socket cannot listen.
[[nodiscard]] Result<void> start_listener(std::shared_ptr<const Channel> channel);

} // namespace orlu::test_channel
