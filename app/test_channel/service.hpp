#pragma once
// The test channel as a service of the application: when the application is built, the channel
// gets its commands and starts listening (only when the environment names the port file, so that
// the same orlu.exe also runs as a plain shell).

#include <framework/app.hpp>

namespace orlu::test_channel {

[[nodiscard]] framework::Service channel_service();

} // namespace orlu::test_channel
