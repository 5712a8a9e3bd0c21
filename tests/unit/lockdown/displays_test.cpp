/*
 * Checks the windows that cover the monitors other than the exam window's, and the display count
 * and mirroring signals. create_display_covers takes the monitor list and the rectangle of the
 * exam window's monitor, and gives either an owner of the cover windows or an error; covers_intact
 * later compares that owner with the machine. FakeMachine lets a test hide or destroy a cover
 * behind the owner's back and look at what is left.
 */
#include "fakes/fake_machine.hpp"
#include "fakes/log_capture.hpp"
#include "orlu/lockdown_windows/displays.hpp"

#include <gtest/gtest.h>

namespace orlu::lockdown_windows {
namespace {

using testing::FakeMachine;

// The values are left, top, right and bottom edges: LEFT ends at x 1920, where RIGHT begins, and
// BELOW starts at y 1080.
constexpr Rect LEFT{0, 0, 1920, 1080};
constexpr Rect RIGHT{1920, 0, 3840, 1080};
constexpr Rect BELOW{0, 1080, 1920, 2160};

TEST(DisplayCovers, CoverEveryMonitorButTheExamWindows) {
    FakeMachine machine;
    machine.monitors = {LEFT, RIGHT, BELOW};
    auto covers = create_display_covers(machine, *machine.monitors, RIGHT);
    ASSERT_TRUE(covers);
    ASSERT_EQ(covers->windows().size(), 2u);
    // Covers keep the order of the monitor list with RIGHT left out: LEFT, then BELOW.
    EXPECT_EQ(machine.windows[covers->windows()[0]].rect, LEFT);
    EXPECT_EQ(machine.windows[covers->windows()[1]].rect, BELOW);
    EXPECT_TRUE(covers_intact(machine, *covers));
}

TEST(DisplayCovers, AreNoneOnASingleMonitor) {
    FakeMachine machine;
    // Having nothing to cover is a success with an empty list, not an error.
    auto covers = create_display_covers(machine, {LEFT}, LEFT);
    ASSERT_TRUE(covers);
    EXPECT_TRUE(covers->windows().empty());
}

TEST(DisplayCovers, NeedTheExamWindowsMonitor) {
    FakeMachine machine;
    auto covers = create_display_covers(machine, {LEFT, RIGHT}, std::nullopt);
    EXPECT_EQ(covers.error().text, "could not tell which display the exam window is on");
    // The missing rectangle is noticed before a window class is registered, so nothing has to be
    // undone.
    EXPECT_EQ(machine.register_calls, 0);
    EXPECT_TRUE(machine.covers().empty());
}

TEST(DisplayCovers, DestroyThoseMadeWhenOneCannotBeMade) {
    FakeMachine machine;
    // The exam is on LEFT, so RIGHT gets its cover and BELOW fails; the one already made must go
    // again.
    machine.cover_creations_before_failure = 1;
    auto covers = create_display_covers(machine, {LEFT, RIGHT, BELOW}, LEFT);
    EXPECT_EQ(covers.error().text,
              "CreateWindowExW failed: Not enough memory resources are available. (0x80070008)");
    EXPECT_TRUE(machine.covers().empty());
}

TEST(DisplayCovers, PassOnTheClassRegistrationFailure) {
    FakeMachine machine;
    machine.register_error = CallError{"RegisterClassExW", "Access is denied. (0x80070005)"};
    EXPECT_EQ(create_display_covers(machine, {LEFT, RIGHT}, LEFT).error().text,
              "RegisterClassExW failed: Access is denied. (0x80070005)");
}

TEST(DisplayCovers, AreNotIntactOnceOneIsHiddenOrGone) {
    FakeMachine machine;
    auto covers = create_display_covers(machine, {LEFT, RIGHT, BELOW}, LEFT).value();
    machine.windows[covers.windows()[1]].visible = false;
    EXPECT_FALSE(covers_intact(machine, covers));
    // Shown again so that the second check can fail only because of the destroyed cover.
    machine.windows[covers.windows()[1]].visible = true;
    machine.destroy(covers.windows()[0]);
    EXPECT_FALSE(covers_intact(machine, covers));
}

TEST(DisplayCovers, DestroyTheRestWhenOneCannotBeDestroyed) {
    testing::LogCapture log;
    FakeMachine machine;
    auto covers = create_display_covers(machine, {LEFT, RIGHT, BELOW}, LEFT).value();
    machine.destroy(covers.windows()[0]);
    // The first handle is already invalid; that is logged, and the second cover is still
    // destroyed.
    covers.destroy();
    EXPECT_TRUE(machine.covers().empty());
    EXPECT_EQ(log.messages(), std::vector<std::string>{"could not remove a display cover: "
                                                       "Invalid window handle. (0x80070578)"});
    EXPECT_TRUE(covers.windows().empty());
}

TEST(DisplayCovers, DestroyTheirWindowsWhenReleased) {
    FakeMachine machine;
    {
        auto covers = create_display_covers(machine, {LEFT, RIGHT}, LEFT).value();
        EXPECT_EQ(machine.covers().size(), 1u);
    }
    EXPECT_TRUE(machine.covers().empty());
}

// An empty monitors or paths stands for a reading that isn't available; an empty mirrored means it
// can't be told.
struct CountCase {
    std::optional<std::vector<Rect>> monitors;
    std::optional<std::uint32_t> paths;
    std::size_t count;
    std::optional<bool> mirrored;
};

class DisplaySignals : public ::testing::TestWithParam<CountCase> {};

TEST_P(DisplaySignals, CountPathsFirstAndMirroringByMorePathsThanMonitors) {
    FakeMachine machine;
    machine.monitors = GetParam().monitors;
    machine.display_paths = GetParam().paths;
    EXPECT_EQ(count_displays(machine), GetParam().count);
    EXPECT_EQ(displays_mirrored(machine), GetParam().mirrored);
}

// With one monitor and 2 paths the count is 2, and 2 > 1 means mirrored. Without paths the count
// falls back to the monitors, and without either it is 0; mirroring needs both numbers.
INSTANTIATE_TEST_SUITE_P(
    Machines, DisplaySignals,
    ::testing::Values(CountCase{std::vector<Rect>{LEFT}, 1, 1, false},
                      CountCase{std::vector<Rect>{LEFT, RIGHT}, 2, 2, false},
                      CountCase{std::vector<Rect>{LEFT}, 2, 2, true}, // two displays duplicated
                      CountCase{std::vector<Rect>{LEFT, RIGHT}, std::nullopt, 2, std::nullopt},
                      CountCase{std::nullopt, 3, 3, std::nullopt},
                      CountCase{std::nullopt, std::nullopt, 0, std::nullopt}));

} // namespace
} // namespace orlu::lockdown_windows
