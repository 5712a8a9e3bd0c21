// The Win32 backend's windows under Wine, checked with Win32 queries: size and place, the style
// after every framing operation and back, topmost order, full screen, focus, icon, the engine's
// child window.
#include "win32_app.hpp"

namespace framework::testing {
namespace {

// The bits that the framing operations may touch. Comparisons mask with this set and then test for
// equality, so an extra bit fails just as a missing one does, while bits outside it, such as
// WS_VISIBLE, do not count.
constexpr DWORD FRAME_BITS =
    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_POPUP;

TEST(Win32Window, OpensAtItsInnerSizeCentredOnTheWorkAreaWithTheFullFrame) {
    Win32App harness;
    harness.run(Builder(), [&](const App& app) {
        auto window = harness.open(exam_window(app));
        ASSERT_TRUE(window);
        HWND hwnd = harness.hwnd(*window);
        const RECT client = client_rect(hwnd);
        // Client coordinates start at 0,0, so right and bottom are the width and height. They are
        // compared in raw pixels, without the DPI scaling that the inner size test applies.
        EXPECT_EQ(client.right, 720);
        EXPECT_EQ(client.bottom, 700);
        EXPECT_EQ(style_of(hwnd) & FRAME_BITS,
                  DWORD{WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX});
        EXPECT_TRUE(IsWindowVisible(hwnd));
        const RECT outer = window_rect(hwnd);
        const RECT work = monitor_of(hwnd).rcWork;
        // Left plus right is twice the centre, so comparing sums avoids a division. The slack of 1
        // covers an odd difference in width: a window 735 wide on a work area from 0 to 1024 sits
        // at 144 to 879, which gives 1023 against 1024.
        EXPECT_LE(std::abs((outer.left + outer.right) - (work.left + work.right)), 1)
            << describe_rect(outer) << " in " << describe_rect(work);
        EXPECT_LE(std::abs((outer.top + outer.bottom) - (work.top + work.bottom)), 1)
            << describe_rect(outer) << " in " << describe_rect(work);
        wchar_t title[64] = {};
        GetWindowTextW(hwnd, title, 64);
        EXPECT_EQ(std::wstring(title), L"Backend test");
        ASSERT_TRUE(window->set_title("Renamed"));
        GetWindowTextW(hwnd, title, 64);
        EXPECT_EQ(std::wstring(title), L"Renamed");
    });
}

// Each row is switched off and on again from the same starting frame. The outer rectangle must not
// move in either step, so a frame that goes or comes back is paid for by the client area.
TEST(Win32Window, EachFramingOperationSetsItsStyleBitsAndTakesThemBack) {
    struct Case {
        const char* name;
        orlu::Result<void> (WebviewWindow::*operation)(bool) const;
        DWORD off_removes;
        DWORD off_adds;
    };
    const Case cases[] = {
        {"decorations", &WebviewWindow::set_decorations, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
         WS_POPUP},
        {"resizable", &WebviewWindow::set_resizable, WS_THICKFRAME, 0},
        {"minimizable", &WebviewWindow::set_minimizable, WS_MINIMIZEBOX, 0},
        {"maximizable", &WebviewWindow::set_maximizable, WS_MAXIMIZEBOX, 0},
    };
    Win32App harness;
    harness.run(Builder(), [&](const App& app) {
        auto window = harness.open(exam_window(app));
        ASSERT_TRUE(window);
        HWND hwnd = harness.hwnd(*window);
        const DWORD framed = style_of(hwnd) & FRAME_BITS;
        const RECT outer = window_rect(hwnd);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(((*window).*c.operation)(false));
            // For decorations, the caption, system menu and thick frame go and WS_POPUP comes in,
            // which leaves popup, minimize box and maximize box. For resizable, WS_THICKFRAME goes
            // and nothing is added.
            EXPECT_EQ(style_of(hwnd) & FRAME_BITS, (framed & ~c.off_removes) | c.off_adds);
            EXPECT_TRUE(same_rect(window_rect(hwnd), outer)) << describe_rect(window_rect(hwnd));
            ASSERT_TRUE(((*window).*c.operation)(true));
            EXPECT_EQ(style_of(hwnd) & FRAME_BITS, framed);
            EXPECT_TRUE(same_rect(window_rect(hwnd), outer)) << describe_rect(window_rect(hwnd));
        }
        // Undecorated, the other flags wait for the frame to come back.
        ASSERT_TRUE(window->set_decorations(false));
        // WS_THICKFRAME is already gone here, so this call changes none of the bits. It has to be
        // remembered, which shows below when the caption returns without the thick frame.
        ASSERT_TRUE(window->set_resizable(false));
        EXPECT_EQ(style_of(hwnd) & FRAME_BITS, DWORD{WS_POPUP | WS_MINIMIZEBOX | WS_MAXIMIZEBOX});
        ASSERT_TRUE(window->set_decorations(true));
        EXPECT_EQ(style_of(hwnd) & FRAME_BITS,
                  DWORD{WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX});
    });
}

// The visible top-level window highest in the z-order among those not on top.
HWND highest_ordinary_window() {
    // GetTopWindow with null starts at the top of the desktop's z-order and GW_HWNDNEXT steps
    // downwards, so the first match is the highest. Windows of other programs count too, as
    // nothing here filters by process.
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT))
        if (IsWindowVisible(window) && !(ex_style_of(window) & WS_EX_TOPMOST))
            return window;
    return nullptr;
}

TEST(Win32Window, AlwaysOnTopStaysAboveAnActivatedWindowUntilTurnedOff) {
    Win32App harness;
    harness.run(Builder(), [&](const App& app) {
        auto window = harness.open(exam_window(app));
        auto other = harness.open(exam_window(app, "other").title("Other"));
        ASSERT_TRUE(window && other);
        HWND hwnd = harness.hwnd(*window);
        HWND other_hwnd = harness.hwnd(*other);
        ASSERT_TRUE(window->set_always_on_top(true));
        EXPECT_TRUE(ex_style_of(hwnd) & WS_EX_TOPMOST);
        ASSERT_TRUE(other->set_focus());
        // The system reorders the windows as the activation reaches it, soon after.
        ASSERT_TRUE(eventually([&] { return highest_ordinary_window() == other_hwnd; }));
        // This means something only after the wait above: before it, hwnd could be on top merely
        // because nothing had been reordered yet.
        EXPECT_TRUE(above(hwnd, other_hwnd));
        ASSERT_TRUE(window->set_always_on_top(false));
        EXPECT_FALSE(ex_style_of(hwnd) & WS_EX_TOPMOST);
        // An ordinary window again: activating the other one raises it above.
        ASSERT_TRUE(window->set_focus());
        ASSERT_TRUE(other->set_focus());
        EXPECT_TRUE(eventually([&] { return above(other_hwnd, hwnd); }));
    });
}

// Full screen is checked from two starting points, a decorated window and an undecorated one, and
// leaving must give back the state it began with. The rectangle and style read here beforehand are
// the reference.
TEST(Win32Window, FullScreenCoversTheMonitorBorderlessAndLeavingRestoresPlaceAndFrame) {
    Win32App harness;
    harness.run(Builder(), [&](const App& app) {
        auto window = harness.open(exam_window(app));
        ASSERT_TRUE(window);
        HWND hwnd = harness.hwnd(*window);
        const DWORD framed = style_of(hwnd) & FRAME_BITS;
        const RECT outer = window_rect(hwnd);
        ASSERT_TRUE(window->set_fullscreen(true));
        const RECT monitor = monitor_of(hwnd).rcMonitor;
        EXPECT_TRUE(same_rect(window_rect(hwnd), monitor))
            << describe_rect(window_rect(hwnd)) << " on " << describe_rect(monitor);
        EXPECT_EQ(style_of(hwnd) & FRAME_BITS, DWORD{WS_POPUP | WS_MINIMIZEBOX | WS_MAXIMIZEBOX});
        // Asking twice changes nothing, and what was saved stays the first placement.
        ASSERT_TRUE(window->set_fullscreen(true));
        // One call undoes the two before it, so full screen is a state and not a count. Had the
        // second request saved the placement again, the restored rectangle would be the monitor's
        // and the next check would fail.
        ASSERT_TRUE(window->set_fullscreen(false));
        EXPECT_TRUE(same_rect(window_rect(hwnd), outer)) << describe_rect(window_rect(hwnd));
        EXPECT_EQ(style_of(hwnd) & FRAME_BITS, framed);
        // The shell's own order: no decorations, then full screen, on top.
        ASSERT_TRUE(window->set_decorations(false));
        ASSERT_TRUE(window->set_fullscreen(true));
        ASSERT_TRUE(window->set_always_on_top(true));
        EXPECT_TRUE(same_rect(window_rect(hwnd), monitor)) << describe_rect(window_rect(hwnd));
        EXPECT_TRUE(ex_style_of(hwnd) & WS_EX_TOPMOST);
        ASSERT_TRUE(window->set_fullscreen(false));
        // The window was undecorated before full screen, so it must come back without a caption.
        // These bits are the same as in full screen, so it is the rectangle check that shows full
        // screen has ended.
        EXPECT_EQ(style_of(hwnd) & FRAME_BITS, DWORD{WS_POPUP | WS_MINIMIZEBOX | WS_MAXIMIZEBOX});
        EXPECT_TRUE(same_rect(window_rect(hwnd), outer)) << describe_rect(window_rect(hwnd));
    });
}

TEST(Win32Window, InnerSizeChangesTheClientAreaInLogicalPixels) {
    Win32App harness;
    harness.run(Builder(), [&](const App& app) {
        auto window = harness.open(exam_window(app).resizable(false));
        ASSERT_TRUE(window);
        HWND hwnd = harness.hwnd(*window);
        ASSERT_TRUE(window->set_inner_size(LogicalSize{640, 480}));
        const UINT dpi = GetDpiForWindow(hwnd);
        const RECT client = client_rect(hwnd);
        // The expected size scales with the window's DPI: at 96 it is 640 by 480, at 144 it is 960
        // by 720. MulDiv rounds to the nearest whole pixel.
        EXPECT_EQ(client.right, MulDiv(640, static_cast<int>(dpi), 96));
        EXPECT_EQ(client.bottom, MulDiv(480, static_cast<int>(dpi), 96));
        EXPECT_FALSE(window->set_inner_size(LogicalSize{0, 10}));
    });
}

TEST(Win32Window, FocusBringsTheWindowToTheForeground) {
    Win32App harness;
    harness.run(Builder(), [&](const App& app) {
        auto window = harness.open(exam_window(app));
        auto other = harness.open(exam_window(app, "other"));
        ASSERT_TRUE(window && other);
        HWND hwnd = harness.hwnd(*window);
        // The focus goes to the other window first, and the test waits for it, so that the later
        // check sees window regain the foreground and not a state left over from opening.
        ASSERT_TRUE(other->set_focus());
        ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == harness.hwnd(*other); }));
        ASSERT_TRUE(window->set_focus());
        EXPECT_TRUE(eventually([&] { return GetForegroundWindow() == hwnd; }));
        auto* engine = harness.stand_in(*window);
        ASSERT_NE(engine, nullptr);
        HWND child = engine->child_window();
        // GetFocus reports the focus of the calling thread's own message queue, so it has to run
        // on the main thread. The keyboard focus must end on the engine's child and not on the
        // top-level window, or typing would not reach the page.
        EXPECT_TRUE(
            eventually([&] { return harness.on_main([] { return GetFocus(); }) == child; }));
    });
}

TEST(Win32Window, TheApplicationsIconIsTheWindowsBigAndSmallIcon) {
    Icon icon;
    icon.width = 32;
    icon.height = 32;
    for (std::uint32_t i = 0; i < 32 * 32; ++i) {
        // Red, green and blue all differ, so a swapped pair of channels would show when the bitmap
        // is read back.
        const std::uint8_t pixel[4] = {0x20, 0x80, 0xE0, 0xFF};
        icon.rgba.insert(icon.rgba.end(), pixel, pixel + 4);
    }
    Context context = test_context();
    context.default_window_icon = icon;
    Win32App harness;
    harness.context = context;
    harness.run(Builder(), [&](const App& app) {
        auto window = harness.open(exam_window(app));
        ASSERT_TRUE(window);
        HWND hwnd = harness.hwnd(*window);
        // WM_GETICON returns the handle that the window goes on using, so it must not be destroyed
        // here.
        auto big = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
        auto small_icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));
        ASSERT_NE(big, nullptr);
        ASSERT_NE(small_icon, nullptr);
        ICONINFO info{};
        // GetIconInfo creates copies of the colour and mask bitmaps, which the caller owns and has
        // to delete.
        ASSERT_TRUE(GetIconInfo(big, &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
        EXPECT_EQ(bitmap.bmWidth, 32);
        EXPECT_EQ(bitmap.bmHeight, 32);
        // The colour survives as it was given (blue-green-red in the bitmap).
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof(format.bmiHeader);
        format.bmiHeader.biWidth = 32;
        // A negative height asks for rows from the top down, so the buffer begins with the top
        // left pixel; a positive one would begin with the bottom row.
        format.bmiHeader.biHeight = -32;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint8_t> pixels(32 * 32 * 4);
        HDC screen = GetDC(nullptr);
        const int rows =
            GetDIBits(screen, info.hbmColor, 0, 32, pixels.data(), &format, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        ASSERT_EQ(rows, 32);
        EXPECT_EQ(pixels[0], 0xE0);
        EXPECT_EQ(pixels[1], 0x80);
        EXPECT_EQ(pixels[2], 0x20);
        EXPECT_EQ(pixels[3], 0xFF);
    });
}

TEST(Win32Window, TheStandInFillsTheClientAreaAndLoadsThePageAsTheCoreAsks) {
    Win32App harness;
    // Filled by the page load handler on the main thread. The test body reads it through on_main,
    // which keeps both on one thread without a lock.
    std::vector<std::string> loads; // main thread
    harness.run(Builder(), [&](const App& app) {
        WebviewWindowBuilder builder = exam_window(app);
        builder.on_page_load([&](const WebviewWindow&, std::string_view url, PageLoadEvent event) {
            loads.push_back(
                std::string(event == PageLoadEvent::Started ? "started " : "finished ") +
                std::string(url));
        });
        auto window = harness.open(builder);
        ASSERT_TRUE(window);
        HWND hwnd = harness.hwnd(*window);
        auto* engine = harness.stand_in(*window);
        ASSERT_NE(engine, nullptr);
        HWND child = engine->child_window();
        EXPECT_EQ(GetParent(child), hwnd);
        // The child's rectangle is in screen coordinates and the client rectangle is relative to
        // hwnd, so the latter is mapped first. MapWindowPoints takes the RECT as two points, its
        // top left and bottom right corners.
        EXPECT_TRUE(same_rect(window_rect(child), [&] {
            RECT client = client_rect(hwnd);
            MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
            return client;
        }()));
        // A load adds two entries, started and finished, so 2 marks the end of the first page and
        // 4, further down, the end of the second.
        ASSERT_TRUE(eventually([&] { return harness.on_main([&] { return loads.size(); }) >= 2; }));
        const std::string page = "http://" + std::string(LOCAL_HOST) + "/index.html";
        EXPECT_EQ(harness.on_main([&] { return loads; }),
                  (std::vector<std::string>{"started " + page, "finished " + page}));
        EXPECT_EQ(harness.on_main([&] { return engine->local_status(); }), std::optional<int>(200));
        ASSERT_TRUE(window->eval("document.title"));
        EXPECT_EQ(harness.on_main([&] { return engine->evaluated_scripts().back(); }),
                  "document.title");
        ASSERT_TRUE(window->navigate("https://example.invalid/next"));
        ASSERT_TRUE(eventually([&] { return harness.on_main([&] { return loads.size(); }) >= 4; }));
        EXPECT_EQ(*window->url(), "https://example.invalid/next");
        EXPECT_TRUE(harness.on_main([&] { return engine->platform_webview().has_value(); }));
    });
}

} // namespace
} // namespace framework::testing

namespace framework::testing {
namespace {

TEST(Win32Window, TheStandInActsAsThePageAndRaisesTheEnginesEvents) {
    Win32App harness;
    std::vector<std::string> seen; // main thread
    Builder builder;
    builder.invoke_handler([](Invoke& invoke) {
        if (invoke.command() != "ping")
            return false;
        // The reply carries the page's address, so the test can tell which page the command was
        // taken to come from.
        invoke.resolve({{"page", invoke.page_url()}});
        return true;
    });
    harness.run(std::move(builder), [&](const App& app) {
        // Grants allow-ping to local pages of the window main and names no remote address, which
        // is why the same command is refused below for the page at example.invalid.
        ASSERT_TRUE(app.add_capability(
            CapabilityBuilder("local").window("main").local(true).permission("allow-ping")));
        WebviewWindowBuilder window_builder = exam_window(app);
        window_builder
            .on_new_window([&](std::string_view url, const NewWindowFeatures&) {
                seen.push_back("new window " + std::string(url));
                return NewWindowResponse::Deny;
            })
            .on_download([&](const DownloadEvent& event) {
                seen.push_back("download " + event.url);
                return false;
            })
            .on_page_load([&](const WebviewWindow&, std::string_view url, PageLoadEvent event) {
                // The start of a load is not recorded, so a navigation that has merely begun
                // leaves the length of the list unchanged; the check of the stalled load below
                // depends on this.
                if (event == PageLoadEvent::Finished)
                    seen.push_back("finished " + std::string(url));
            });
        auto window = harness.open(window_builder);
        ASSERT_TRUE(window);
        auto* page = harness.stand_in(*window);
        ASSERT_NE(page, nullptr);
        const std::string local = "http://" + std::string(LOCAL_HOST) + "/index.html";
        // The first page's load, then only what the page does below.
        ASSERT_TRUE(eventually([&] { return harness.on_main([&] { return seen.size(); }) >= 1; }));
        harness.on_main([&] {
            seen.clear();
            return 0;
        });

        // invoke gives back a key for the answer, not the answer itself, which arrives later. Both
        // commands are sent before the wait, and each answer is looked up by its own key.
        const auto allowed = harness.on_main([&] { return page->invoke(local, "ping"); });
        const auto refused =
            harness.on_main([&] { return page->invoke("https://example.invalid/", "ping"); });
        ASSERT_TRUE(eventually([&] {
            return harness.on_main([&] { return page->answer(allowed) && page->answer(refused); });
        }));
        const auto ok = harness.on_main([&] { return *page->answer(allowed); });
        EXPECT_TRUE(ok.ok);
        EXPECT_EQ(nlohmann::json::parse(ok.value), (nlohmann::json{{"page", local}}));
        const auto no = harness.on_main([&] { return *page->answer(refused); });
        EXPECT_FALSE(no.ok);
        EXPECT_EQ(nlohmann::json::parse(no.value), "Command ping not allowed by ACL");

        EXPECT_EQ(harness.on_main([&] { return page->request_new_window("https://a.invalid/"); }),
                  NewWindowResponse::Deny);
        EXPECT_FALSE(
            harness.on_main([&] { return page->request_download("https://a.invalid/f"); }));
        EXPECT_EQ(harness.on_main([&] { return seen; }),
                  (std::vector<std::string>{"new window https://a.invalid/",
                                            "download https://a.invalid/f"}));

        // The engine's own events reach the handlers the program added to its objects.
        std::vector<std::int32_t> failures; // main thread
        ASSERT_TRUE(window->with_webview([&](const engine::PlatformWebview& webview) {
            auto core = webview.controller->core_webview2();
            ASSERT_TRUE(core);
            ASSERT_TRUE((*core)->add_process_failed(
                [&](engine::CoreWebView*, engine::ProcessFailedEventArgs* args) {
                    failures.push_back(*args->process_failed_kind());
                    return engine::CODE_OK;
                }));
        }));
        // The handler has to be registered before the failure is raised, or the event would reach
        // nobody and failures would stay empty.
        ASSERT_TRUE(eventually([&] {
            return harness.on_main([&] { return page->engine().handler_count("ProcessFailed"); }) ==
                   1;
        }));
        harness.on_main([&] {
            return page->engine().fail_process(engine::process_failed_kind::BROWSER_PROCESS_EXITED);
        });
        EXPECT_EQ(harness.on_main([&] { return failures; }),
                  (std::vector<std::int32_t>{engine::process_failed_kind::BROWSER_PROCESS_EXITED}));

        // A stalled load starts and does not finish until the page says so.
        harness.on_main([&] {
            page->set_loads_finish(false);
            return 0;
        });
        ASSERT_TRUE(window->navigate("https://example.invalid/slow"));
        ASSERT_TRUE(eventually([&] {
            return harness.on_main([&] { return page->address(); }) ==
                   "https://example.invalid/slow";
        }));
        // A finish of its own would have been queued before this round trip.
        EXPECT_EQ(harness.on_main([&] { return seen.size(); }), 2u);
        harness.on_main([&] {
            page->finish_load("https://example.invalid/slow");
            return 0;
        });
        EXPECT_EQ(harness.on_main([&] { return seen.back(); }),
                  "finished https://example.invalid/slow");
        EXPECT_EQ(harness.on_main([&] { return page->navigations(); }),
                  (std::vector<std::string>{"https://example.invalid/slow"}));
    });
}

} // namespace
} // namespace framework::testing
