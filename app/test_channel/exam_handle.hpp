#pragma once
// The exam window's HWND, for the channel's commands (main thread).

#include "orlu/app/window.hpp"
#include "orlu/core/result.hpp"

#include <windows.h>

namespace orlu::test_channel {

inline Result<HWND> exam_hwnd(const framework::App& app) {
    auto window = app::exam_window(app);
    if (!window)
        return make_error("there is no exam window");
    auto handle = window->native_handle();
    if (!handle)
        return make_error(handle.error().text);
    return reinterpret_cast<HWND>(handle->value);
}

} // namespace orlu::test_channel
