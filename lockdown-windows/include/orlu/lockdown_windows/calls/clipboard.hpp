#pragma once
// The clipboard calls: OpenClipboard (with no owner window), EmptyClipboard, CloseClipboard.

#include "orlu/lockdown_windows/calls/call.hpp"

namespace orlu::lockdown_windows {

class ClipboardCalls {
public:
    virtual ~ClipboardCalls() = default;
    virtual CallResult<void> open_clipboard() = 0;
    virtual CallResult<void> empty_clipboard() = 0;
    virtual CallResult<void> close_clipboard() = 0;
};

} // namespace orlu::lockdown_windows
