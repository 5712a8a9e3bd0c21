#include "unit/framework/harness.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace framework::testing {
namespace {

class MessageDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        Builder builder;
        builder.service(message_dialog_service());
        harness.start(std::move(builder));
    }

    MessageDialogOptions leave_dialog() {
        MessageDialogOptions options;
        options.title = "Leave?";
        options.message = "You can come back.";
        options.ok_label = "Leave";
        options.cancel_label = "Stay";
        return options;
    }

    HeadlessApp harness;
};

TEST_F(MessageDialogs, OpenFromAMainThreadTaskWithoutBlocking) {
    auto& dialogs = harness.app->state<MessageDialogService>();
    std::thread([&] { ASSERT_TRUE(dialogs.show(leave_dialog(), [](bool) {})); }).join();
    EXPECT_EQ(harness.backend->open_dialogs(), 0u);
    harness.backend->pump();
    ASSERT_EQ(harness.backend->open_dialogs(), 1u);
    const auto shown = harness.backend->dialogs().front().options;
    EXPECT_EQ(shown.title, "Leave?");
    EXPECT_EQ(shown.ok_label, "Leave");
    EXPECT_EQ(shown.cancel_label, "Stay");
    EXPECT_EQ(shown.kind, MessageKind::Info);
}

class DialogAnswers : public MessageDialogs, public ::testing::WithParamInterface<bool> {};

TEST_P(DialogAnswers, ArriveOnAThreadOfTheirOwn) {
    auto& dialogs = harness.app->state<MessageDialogService>();
    std::atomic<int> answer{-1};
    std::thread::id answer_thread;
    ASSERT_TRUE(dialogs.show(leave_dialog(), [&](bool ok) {
        answer_thread = std::this_thread::get_id();
        answer = ok ? 1 : 0;
    }));
    ASSERT_TRUE(harness.backend->answer_dialog(GetParam()));
    dialogs.wait_for_answers();
    EXPECT_EQ(answer.load(), GetParam() ? 1 : 0);
    EXPECT_NE(answer_thread, std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(OkAndCancel, DialogAnswers, ::testing::Bool());

TEST_F(MessageDialogs, FailToOpenOnceTheLoopIsGone) {
    ProcessRecorder process;
    auto& dialogs = harness.app->state<MessageDialogService>();
    harness.app->exit(0);
    harness.backend->pump();
    auto shown = dialogs.show(leave_dialog(), [](bool) {});
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error().text, "runtime error: failed to send message to the webview");
}

TEST_F(MessageDialogs, AnswerNoWhenTheBackendCannotShowThem) {
    LogLines log;
    harness.backend->fail_dialogs("no display");
    auto& dialogs = harness.app->state<MessageDialogService>();
    std::atomic<int> answer{-1};
    ASSERT_TRUE(dialogs.show(leave_dialog(), [&](bool ok) { answer = ok ? 1 : 0; }));
    dialogs.wait_for_answers();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_TRUE(
        log.contains("ERROR framework::dialog: could not show the message dialog: no display"));
}

TEST_F(MessageDialogs, ReplaceAlertAndConfirmWithACommandNoCapabilityGrants) {
    auto window = harness.window();
    auto* page = harness.backend->window("main");
    const auto& scripts = page->options().init_scripts;
    ASSERT_GE(scripts.size(), 2u);
    EXPECT_NE(scripts[0].source.find("__FRAMEWORK_BRIDGE__"), std::string::npos);
    EXPECT_NE(scripts[1].source.find("window.confirm"), std::string::npos);
    EXPECT_TRUE(scripts[1].main_frame_only);
    auto id = page->invoke("https://exams.example/", std::string(DIALOG_MESSAGE_COMMAND),
                           {{"message", "hi"}});
    harness.backend->pump();
    EXPECT_EQ(page->answer(id)->value, "Command dialog:message not allowed by ACL");
    EXPECT_EQ(harness.backend->open_dialogs(), 0u);
}

} // namespace
} // namespace framework::testing
