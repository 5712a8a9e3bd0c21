#pragma once
// The exam window's HWND, for the channel's commands (main thread).

#include "orlu/app/window.hpp"
#include "orlu/base/result.hpp"

#include <windows.h>

namespace orlu::test_channel {

inline Result<HWND> exam_hwnd(const framework::App& app) {
    auto window = app::exam_window(app);
    if (!window)
        return make_error("there is no exam window");
    const auto handle = ORLU_TRY(window->native_handle());
    return reinterpret_cast<HWND>(handle.value);
}

} // namespace orlu::test_channel
