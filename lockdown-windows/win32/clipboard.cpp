// The clipboard calls; the tries and pauses around them are the portable clear_clipboard.
#include "machine.hpp"

#include <windows.h>

namespace orlu::lockdown_windows::win32 {

CallResult<void> Win32Clipboard::open_clipboard() {
    if (!OpenClipboard(nullptr))
        return last_call_error("OpenClipboard");
    return {};
}

CallResult<void> Win32Clipboard::empty_clipboard() {
    if (!EmptyClipboard())
        return last_call_error("EmptyClipboard");
    return {};
}

CallResult<void> Win32Clipboard::close_clipboard() {
    if (!CloseClipboard())
        return last_call_error("CloseClipboard");
    return {};
}

} // namespace orlu::lockdown_windows::win32
