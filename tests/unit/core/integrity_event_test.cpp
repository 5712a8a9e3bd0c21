#include "orlu/core/integrity_event.hpp"

#include <gtest/gtest.h>
#include <string>

using namespace orlu;

namespace {

template <std::size_t... I>
std::vector<IntegrityEvent> one_of_each(std::index_sequence<I...>) {
    return {IntegrityEvent(std::in_place_index<I>)...};
}

TEST(IntegrityEventKinds, KeepTheirOrderWordsAndNames) {
    const char* words[] = {"focus_lost",
                           "process_closed",
                           "display_count_changed",
                           "measure_lost",
                           "navigation_blocked",
                           "new_window_blocked",
                           "download_blocked",
                           "page_action_blocked",
                           "exam_interrupted",
                           "exam_resumed",
                           "shell_paused",
                           "overlay_shown",
                           "remote_session_changed",
                           "display_mirroring_changed",
                           "clipboard_image_cleared",
                           "injected_input",
                           "web_view_failed"};
    const char* names[] = {"FocusLost",
                           "ProcessClosed",
                           "DisplayCountChanged",
                           "MeasureLost",
                           "NavigationBlocked",
                           "NewWindowBlocked",
                           "DownloadBlocked",
                           "PageActionBlocked",
                           "ExamInterrupted",
                           "ExamResumed",
                           "ShellPaused",
                           "OverlayShown",
                           "RemoteSessionChanged",
                           "DisplayMirroringChanged",
                           "ClipboardImageCleared",
                           "InjectedInput",
                           "WebViewFailed"};
    const auto events = one_of_each(std::make_index_sequence<INTEGRITY_EVENT_KINDS>());
    ASSERT_EQ(events.size(), 17u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].index(), i);
        EXPECT_EQ(json_word(events[i]), words[i]);
        EXPECT_EQ(variant_name(events[i]), names[i]);
    }
}

TEST(IntegrityEvents, CompareByKindAndFields) {
    EXPECT_EQ(IntegrityEvent(event::ProcessClosed{.name = "obs64.exe", .closed = true}),
              IntegrityEvent(event::ProcessClosed{.name = "obs64.exe", .closed = true}));
    EXPECT_NE(IntegrityEvent(event::ProcessClosed{.name = "obs64.exe", .closed = true}),
              IntegrityEvent(event::ProcessClosed{.name = "obs64.exe", .closed = false}));
    EXPECT_NE(IntegrityEvent(event::NavigationBlocked{.url = "x"}),
              IntegrityEvent(event::DownloadBlocked{.url = "x"}));
}

TEST(InterruptionReasons, HaveTheirWordsAndNames) {
    EXPECT_EQ(json_word(InterruptionReason::ScreenLocked), "screen_locked");
    EXPECT_EQ(json_word(InterruptionReason::UserSwitched), "user_switched");
    EXPECT_EQ(json_word(InterruptionReason::SecureScreen), "secure_screen");
    EXPECT_EQ(variant_name(InterruptionReason::ScreenLocked), "ScreenLocked");
    EXPECT_EQ(variant_name(InterruptionReason::UserSwitched), "UserSwitched");
    EXPECT_EQ(variant_name(InterruptionReason::SecureScreen), "SecureScreen");
}

TEST(WebViewFailures, HaveTheirWordsAndNames) {
    const std::pair<const char*, const char*> expected[] = {
        {"page_ended", "PageEnded"},       {"page_unresponsive", "PageUnresponsive"},
        {"frame_ended", "FrameEnded"},     {"graphics_ended", "GraphicsEnded"},
        {"browser_ended", "BrowserEnded"}, {"helper_ended", "HelperEnded"}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto failure = static_cast<WebViewFailure>(i);
        EXPECT_EQ(json_word(failure), expected[i].first);
        EXPECT_EQ(variant_name(failure), expected[i].second);
    }
}

TEST(PageActions, ParseFromTheirWordsOnly) {
    const std::pair<const char*, const char*> expected[] = {
        {"paste", "Paste"}, {"drop", "Drop"}, {"file_picker", "FilePicker"},
        {"print", "Print"}, {"save", "Save"}, {"open", "Open"}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto action = static_cast<PageAction>(i);
        EXPECT_EQ(json_word(action), expected[i].first);
        EXPECT_EQ(variant_name(action), expected[i].second);
        EXPECT_EQ(parse_page_action(expected[i].first), action);
    }
    for (const char* word : {"", "Paste", "paste ", "file-picker", "filepicker", "copy"})
        EXPECT_EQ(parse_page_action(word), std::nullopt) << word;
    EXPECT_EQ(parse_page_action(std::string_view("paste\0", 6)), std::nullopt);
}

} // namespace
