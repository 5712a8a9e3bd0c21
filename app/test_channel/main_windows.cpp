// orlu.exe of the end-to-end build: the shell with the test channel, and the machine signals as the
// environment says.
#include "machine_signals.hpp"
#include "orlu/app/lib.hpp"
#include "orlu/base/process.hpp"
#include "service.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <framework/win32_stand_in.hpp>

int main() {
    if (auto installed = orlu::test_channel::install_machine_signals_from_environment();
        !installed) {
        std::fprintf(stderr, "%s\n", installed.error().text.c_str());
        orlu::process::must_not_fail("the machine signals are overridden");
    }
    // Console control events reach only a process with a console, and under Wine a signal to the
    // process becomes one only then: the suite's termination cases ask for a console.
    if (std::getenv("ORLU_TEST_CONSOLE") != nullptr && !AllocConsole())
        orlu::process::must_not_fail("the test console is allocated");
    orlu::app::run(framework::win32::make_backend, {orlu::test_channel::channel_service()});
}
