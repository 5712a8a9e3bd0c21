#pragma once
// The message-dialog service: a non-blocking dialog opened from a main-thread task, whose answer
// is handed to a handler on a thread of its own. Its page hooks replace window.alert and
// window.confirm with calls of its "dialog:message" command, which a capability must grant.

#include "framework/app.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace framework {

inline constexpr std::string_view DIALOG_MESSAGE_COMMAND = "dialog:message";

class MessageDialogService {
public:
    static constexpr std::string_view STATE_NAME = "framework::dialog::MessageDialogService";

    explicit MessageDialogService(App app);
    MessageDialogService(MessageDialogService&&) noexcept;
    ~MessageDialogService();

    // Any thread. `answer` gets true for OK and false otherwise, on a thread of its own. Fails
    // when the main thread cannot be reached; nothing is shown then.
    [[nodiscard]] orlu::Result<void> show(MessageDialogOptions options,
                                          std::function<void(bool ok)> answer) const;

    // Waits for every answer thread started so far.
    void wait_for_answers() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

// Register with Builder::service.
Service message_dialog_service();

} // namespace framework
