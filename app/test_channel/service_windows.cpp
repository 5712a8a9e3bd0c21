/*
 * Builds the service whose setup wires the channel to the application: tasks go through
 * run_on_main_thread, and a listener that cannot start ends in must_not_fail.
 */
#include "listener.hpp"
#include "orlu/base/process.hpp"
#include "service.hpp"
#include "stand_in_commands.hpp"
#include "window_commands.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace orlu::test_channel {

framework::Service channel_service() {
    framework::Service service;
    service.name = "test-channel";
    service.setup = [](framework::App& app) {
        // A variable that is set but empty passes here and then fails in start_listener.
        if (std::getenv(std::string(PORT_FILE_VARIABLE).c_str()) == nullptr)
            return;
        auto channel = std::make_shared<Channel>([app](std::function<void()> task) {
            return app.run_on_main_thread(std::move(task)).has_value();
        });
        // Commands go in before the listener thread starts, since it reads the map without a lock.
        add_window_commands(*channel, app);
        add_stand_in_commands(*channel, app);
        if (auto started = start_listener(std::move(channel)); !started) {
            std::fprintf(stderr, "test channel: %s\n", started.error().text.c_str());
            process::must_not_fail("the test channel listens");
        }
    };
    return service;
}

} // namespace orlu::test_channel
