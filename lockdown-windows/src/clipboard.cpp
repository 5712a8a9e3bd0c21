#include "orlu/lockdown_windows/clipboard.hpp"

#include "orlu/base/win32/error_text.hpp"
#include "orlu/core/clock.hpp"
#include "orlu/core/log.hpp"

#include <fmt/format.h>

namespace orlu::lockdown_windows {

using base::win32::call_failed;

Result<void> clear_clipboard(Machine& machine) {
    for (int attempt = 1;; ++attempt) {
        auto opened = machine.open_clipboard();
        if (opened)
            break;
        if (attempt == CLIPBOARD_TRIES)
            return Error{fmt::format("OpenClipboard failed {} times: {}", CLIPBOARD_TRIES,
                                     opened.error().text)};
        clock::sleep_for(CLIPBOARD_PAUSE);
    }
    auto emptied = machine.empty_clipboard();
    if (auto closed = machine.close_clipboard(); !closed)
        ORLU_WARN(CLIPBOARD_TARGET, "could not close the clipboard: {}", closed.error().text);
    if (!emptied)
        return Error{call_failed("EmptyClipboard", emptied.error().text)};
    return {};
}

} // namespace orlu::lockdown_windows
