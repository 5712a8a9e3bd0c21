// Message dialogs: one task dialog per thread, owned by its parent window and centred on it.
#pragma once

#include "framework/backend.hpp"

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace framework::win32 {

class Dialogs {
public:
    Dialogs() = default;
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;
    ~Dialogs() { close_all(); }

    // Main thread. Opens the dialog on a thread of its own; `closed` is called there once.
    orlu::Result<void> show(const MessageDialogOptions& options,
                            std::function<void(bool ok)> closed);

    // Main thread. Closes every open dialog (each answers no) and waits for its thread, handling
    // the messages the dialogs send to their owners meanwhile.
    void close_all() noexcept;

    struct Open;

private:
    std::vector<std::shared_ptr<Open>> m_open;
};

} // namespace framework::win32
