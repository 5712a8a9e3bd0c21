#include "fakes/log_capture.hpp"
#include "shell_fixture.hpp"

#include <gtest/gtest.h>
#include <orlu/app/launcher.hpp>
#include <thread>

namespace {

using orlu::app::ExamWindowMode;
using orlu::testing::LogCapture;
using orlu::testing::Shell;

TEST(ExamWindow, OpensOnTheLocalPageWithTheShellsWebViewOptions) {
    Shell shell;
    const framework::WindowOptions& options = shell.window().options();
    EXPECT_EQ(options.label, "exam");
    EXPECT_EQ(options.url, "http://orlu.localhost/index.html");
    EXPECT_EQ(options.title, "Kestrova Lockway");
    EXPECT_TRUE(options.visible);
    EXPECT_TRUE(options.focused);
    EXPECT_TRUE(options.incognito);
    EXPECT_FALSE(options.devtools);
    EXPECT_TRUE(options.zoom_hotkeys);
    EXPECT_FALSE(options.general_autofill);
    ASSERT_FALSE(options.init_scripts.empty());
    const framework::InitScript& script = options.init_scripts.back();
    EXPECT_EQ(script.source, orlu::testing::PAGE_SCRIPT);
    EXPECT_TRUE(script.main_frame_only);
}

TEST(ExamWindow, TakesTheFrameOfItsMode) {
    struct Frame {
        ExamWindowMode mode;
        std::optional<framework::LogicalSize> size;
        bool center, resizable, minimizable, maximizable, closable, decorations, on_top, fullscreen;
    };
    const Frame frames[] = {
        {ExamWindowMode::Plain, framework::LogicalSize{1280, 800}, true, true, true, true, true,
         true, false, false},
        {ExamWindowMode::Briefing, framework::LogicalSize{720, 700}, true, false, false, false,
         true, true, false, false},
        {ExamWindowMode::Locked, std::nullopt, false, false, false, false, false, false, true,
         true},
    };
    for (const Frame& frame : frames) {
        SCOPED_TRACE(static_cast<int>(frame.mode));
        Shell shell(Shell::Options{.mode = frame.mode, .create_window = true, .before_window = {}});
        const framework::WindowOptions& options = shell.window().options();
        ASSERT_EQ(options.inner_size.has_value(), frame.size.has_value());
        if (frame.size) {
            EXPECT_EQ(options.inner_size->width, frame.size->width);
            EXPECT_EQ(options.inner_size->height, frame.size->height);
        }
        EXPECT_EQ(options.center, frame.center);
        EXPECT_EQ(options.resizable, frame.resizable);
        EXPECT_EQ(options.minimizable, frame.minimizable);
        EXPECT_EQ(options.maximizable, frame.maximizable);
        EXPECT_EQ(options.closable, frame.closable);
        EXPECT_EQ(options.decorations, frame.decorations);
        EXPECT_EQ(options.always_on_top, frame.on_top);
        EXPECT_FALSE(options.always_on_bottom);
        EXPECT_EQ(options.fullscreen, frame.fullscreen);
    }
}

TEST(ExamWindow, IsFoundByItsLabelFromAnyThreadUntilItIsGone) {
    Shell shell;
    ASSERT_TRUE(orlu::app::exam_window(*shell.application));
    bool found_elsewhere = false;
    std::thread([&] {
        found_elsewhere = orlu::app::exam_window(*shell.application).has_value();
    }).join();
    EXPECT_TRUE(found_elsewhere);

    ASSERT_TRUE(orlu::app::exam_window(*shell.application)->destroy());
    shell.backend->pump();
    EXPECT_FALSE(orlu::app::exam_window(*shell.application));
    std::thread([&] {
        found_elsewhere = orlu::app::exam_window(*shell.application).has_value();
    }).join();
    EXPECT_FALSE(found_elsewhere);
}

TEST(LocalPageUrl, AppendsTheQueryToTheLocalPage) {
    EXPECT_EQ(orlu::app::local_page_url("not-loading").get_href(),
              "http://orlu.localhost/index.html?not-loading");
    EXPECT_EQ(orlu::app::local_page_url("refusal=outdated").get_href(),
              "http://orlu.localhost/index.html?refusal=outdated");
}

TEST(NavigationHandler, RefusesAndRecordsOnlyWhatThePolicyBlocks) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://exams.kestrova.example/certifications/aws/q/1", true},
        {"https://exams.kestrova.example/account", true}, // sent back by the page script
        {"https://accounts.google.com/o/oauth2", true},
        {"http://orlu.localhost/index.html", true},
        {"https://elsewhere.example/page?q=1#top", false},
        {"file:///etc/passwd", false},
    };
    Shell shell;
    std::vector<nlohmann::json> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(shell.window().start_navigation(c.url), c.allowed) << c.url;
        if (!c.allowed)
            expected.push_back({{"kind", "navigation_blocked"}, {"url", c.url}});
    }
    EXPECT_EQ(shell.written(), expected);
}

TEST(NewWindowHandler, RefusesEveryWindowAndRecordsItsAddress) {
    Shell shell;
    const std::string allowed = "https://exams.kestrova.example/certifications/aws";
    EXPECT_EQ(shell.window().request_new_window(allowed), framework::NewWindowResponse::Deny);
    EXPECT_EQ(shell.written(),
              std::vector<nlohmann::json>({{{"kind", "new_window_blocked"}, {"url", allowed}}}));
}

TEST(DownloadHandler, RefusesEveryDownloadAndRecordsTheOneAboutToStart) {
    Shell shell;
    const std::string file = "https://exams.kestrova.example/certifications/notes.pdf";
    EXPECT_FALSE(shell.window().request_download(file));
    shell.window().finish_download(file, false);
    EXPECT_EQ(shell.written(),
              std::vector<nlohmann::json>({{{"kind", "download_blocked"}, {"url", file}}}));
}

TEST(PageLoadHandler, LogsTheAddressWithoutQueryOrFragmentExceptOnLocalPages) {
    const struct {
        const char* url;
        const char* logged;
    } cases[] = {
        {"https://exams.kestrova.example/certifications/q?x=1#part",
         "page load Started: https://exams.kestrova.example/certifications/q"},
        {"https://exams.kestrova.example/certifications/q#part",
         "page load Started: https://exams.kestrova.example/certifications/q"},
        {"http://orlu.localhost/index.html?not-loading",
         "page load Started: http://orlu.localhost/index.html?not-loading"},
        {"about:blank", "page load Started: about:blank"},
    };
    Shell shell;
    for (const auto& c : cases) {
        LogCapture log("info");
        shell.window().start_load(c.url);
        EXPECT_EQ(log.lines(), std::vector<std::string>(
                                   {std::string("INFO  orlu_app::window] ") + c.logged + "\n"}));
    }
}

TEST(PageLoadHandler, ArmsAndDisarmsThePageWatchOnlyForOutsidePages) {
    Shell shell;
    shell.window().start_load("about:blank");
    shell.window().start_load("http://orlu.localhost/index.html");
    EXPECT_EQ(shell.watch().armed(), std::nullopt);

    shell.window().start_load("https://exams.kestrova.example/certifications/");
    EXPECT_EQ(shell.watch().armed(), 1U);
    shell.window().finish_load("about:blank");
    shell.window().finish_load("http://orlu.localhost/index.html");
    EXPECT_EQ(shell.watch().armed(), 1U);

    // A sign-in page finishing disarms it too, but is no frontend page.
    shell.window().finish_load("https://accounts.google.com/signin");
    EXPECT_EQ(shell.watch().armed(), std::nullopt);
    EXPECT_EQ(shell.session().phase(), orlu::app::SessionPhase::Launching);
}

TEST(PageLoadHandler, RaisesThePhaseOnlyForAFrontendOrigin) {
    const struct {
        const char* url;
        orlu::app::SessionPhase phase;
    } cases[] = {
        {"https://exams.kestrova.example/certifications/", orlu::app::SessionPhase::Ready},
        {"https://exams.kestrova.example:443/certifications/", orlu::app::SessionPhase::Ready},
        {"https://exams.kestrova.example:8443/certifications/", orlu::app::SessionPhase::Launching},
        {"http://exams.kestrova.example/certifications/", orlu::app::SessionPhase::Launching},
        {"https://accounts.google.com/", orlu::app::SessionPhase::Launching},
        {"about:blank", orlu::app::SessionPhase::Launching},
        {"http://orlu.localhost/index.html", orlu::app::SessionPhase::Launching},
    };
    for (const auto& c : cases) {
        Shell shell;
        shell.window().finish_load(c.url);
        EXPECT_EQ(shell.session().phase(), c.phase) << c.url;
    }
}

TEST(PageLoadHandler, HandsTheLaunchIdToEveryFinishedFrontendPage) {
    auto launch_id = std::make_shared<orlu::app::LaunchId>();
    Shell shell(Shell::Options{
        .mode = ExamWindowMode::Plain,
        .create_window = true,
        .before_window = [&](const framework::App& running) { running.manage(launch_id); }});
    const std::string page = "https://exams.kestrova.example/certifications/";
    shell.window().finish_load(page);
    EXPECT_TRUE(shell.window().evaluated_scripts().empty());

    launch_id->store("launch-7");
    shell.window().finish_load("https://accounts.google.com/");
    EXPECT_TRUE(shell.window().evaluated_scripts().empty());

    // Also once leaving is allowed: the phase stays where it is.
    shell.session().refuse();
    shell.window().finish_load(page);
    shell.backend->pump();
    EXPECT_EQ(shell.window().evaluated_scripts(),
              std::vector<std::string>({orlu::app::launched_script("launch-7")}));
    EXPECT_EQ(shell.session().phase(), orlu::app::SessionPhase::ExitAllowed);
}

TEST(PageLoadHandler, HandsOverNothingWhenNoLaunchIdIsManaged) {
    Shell shell;
    shell.window().finish_load("https://exams.kestrova.example/certifications/");
    EXPECT_TRUE(shell.window().evaluated_scripts().empty());
    EXPECT_EQ(shell.session().phase(), orlu::app::SessionPhase::Ready);
}

} // namespace
