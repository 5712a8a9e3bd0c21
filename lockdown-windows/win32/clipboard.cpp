// The clipboard calls; the tries and pauses around them are the portable clear_clipboard.
#include "machine.hpp"
#include "orlu/base/win32/error.hpp"

#include <windows.h>

namespace orlu::lockdown_windows::win32 {

using base::win32::last_error;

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
