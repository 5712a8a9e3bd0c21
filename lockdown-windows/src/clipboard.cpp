#include "orlu/lockdown_windows/clipboard.hpp"

#include "orlu/base/log.hpp"
#include "orlu/core/clock.hpp"

#include <fmt/format.h>

namespace orlu::lockdown_windows {

Result<void> clear_clipboard(ClipboardCalls& machine) {
    for (int attempt = 1;; ++attempt) {
        auto opened = machine.open_clipboard();
        if (opened)
            break;
        if (attempt == CLIPBOARD_TRIES)
            return Error{fmt::format("OpenClipboard failed {} times: {}", CLIPBOARD_TRIES,
                                     opened.error().system_error)};
        clock::sleep_for(CLIPBOARD_PAUSE);
    }
    auto emptied = machine.empty_clipboard();
    if (auto closed = machine.close_clipboard(); !closed)
        ORLU_WARN(CLIPBOARD_TARGET, "could not close the clipboard: {}",
                  closed.error().system_error);
    if (!emptied)
        return Error{emptied.error().text()};
    return {};
}

} // namespace orlu::lockdown_windows
