// The clipboard calls; the tries and pauses around them are the portable clear_clipboard.
#include "error.hpp"
#include "machine.hpp"

#include <windows.h>

namespace orlu::lockdown_windows::win32 {

Result<void> Win32Machine::open_clipboard() {
    if (!OpenClipboard(nullptr))
        return Error{last_error()};
    return {};
}

Result<void> Win32Machine::empty_clipboard() {
    if (!EmptyClipboard())
        return Error{last_error()};
    return {};
}

Result<void> Win32Machine::close_clipboard() {
    if (!CloseClipboard())
        return Error{last_error()};
    return {};
}

} // namespace orlu::lockdown_windows::win32
