/*
 * Checks the phases a session passes through on its way out: they only move forward, and Quitting
 * can be reached from ExitAllowed alone. mark_ready and allow_exit answer whether the phase moved,
 * while begin_quitting answers an error when refused and nothing when it succeeds. A helper brings
 * a state to its starting phase through these same moves; a table, racing threads and every short
 * sequence of calls then test the rules. The death tests at the end cover looking up a state that
 * was never managed.
 */
#include "orlu/app/page_watch.hpp"
#include "orlu/app/session.hpp"
#include "unit/framework/harness.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace orlu::app;

namespace {

constexpr SessionPhase ALL_PHASES[] = {SessionPhase::Launching, SessionPhase::Ready,
                                       SessionPhase::ExitAllowed, SessionPhase::Quitting};

// A state brought to `phase` through the moves the shell makes.
void bring_to(SessionState& state, SessionPhase phase) {
    if (phase == SessionPhase::Ready)
        (void)state.mark_ready();
    // Relies on the order of the enumerators: Quitting also passes here, because begin_quitting is
    // refused before the exit is allowed. Ready is no necessary stop, as allow_exit works straight
    // from Launching.
    if (phase >= SessionPhase::ExitAllowed)
        (void)state.allow_exit();
    if (phase == SessionPhase::Quitting)
        (void)state.begin_quitting();
    ASSERT_EQ(state.phase(), phase);
}

TEST(SessionPhase, IsShownAsItsBareName) {
    EXPECT_EQ(fmt::format("{}", SessionPhase::Launching), "Launching");
    EXPECT_EQ(fmt::format("{}", SessionPhase::Ready), "Ready");
    EXPECT_EQ(fmt::format("{}", SessionPhase::ExitAllowed), "ExitAllowed");
    EXPECT_EQ(fmt::format("{}", SessionPhase::Quitting), "Quitting");
    // A width is accepted but has no effect: the name is not padded to 12 characters.
    EXPECT_EQ(fmt::format("[{:>12}]", SessionPhase::Ready), "[Ready]");
    EXPECT_EQ(sizeof(SessionPhase), 1u);
}

TEST(SessionState, StartsLaunching) {
    const SessionState state;
    EXPECT_EQ(state.phase(), SessionPhase::Launching);
}

// One row for each starting phase, with the phase expected after each single move. A value equal
// to `from` means that the move changes nothing.
struct MoveCase {
    SessionPhase from;
    SessionPhase after_ready;
    SessionPhase after_allow_exit;
    SessionPhase after_quitting;
};

TEST(SessionState, MovesOnlyForwardAsTheTableSays) {
    using P = SessionPhase;
    const MoveCase cases[] = {
        {P::Launching, P::Ready, P::ExitAllowed, P::Launching},
        {P::Ready, P::Ready, P::ExitAllowed, P::Ready},
        {P::ExitAllowed, P::ExitAllowed, P::ExitAllowed, P::Quitting},
        {P::Quitting, P::Quitting, P::Quitting, P::Quitting},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(fmt::format("from {}", c.from));
        {
            SessionState state;
            bring_to(state, c.from);
            // The expected answer comes from the table: true for Launching, which becomes Ready,
            // and false for Ready, which stays.
            EXPECT_EQ(state.mark_ready(), c.after_ready != c.from);
            EXPECT_EQ(state.phase(), c.after_ready);
        }
        {
            SessionState state;
            bring_to(state, c.from);
            EXPECT_EQ(state.allow_exit(), c.after_allow_exit != c.from);
            EXPECT_EQ(state.phase(), c.after_allow_exit);
        }
        {
            SessionState state;
            bring_to(state, c.from);
            state.refuse();
            // refuse() shares the column of allow_exit, since both lead to the same phase.
            EXPECT_EQ(state.phase(), c.after_allow_exit);
        }
        {
            SessionState state;
            bring_to(state, c.from);
            const std::optional<TransitionError> refused = state.begin_quitting();
            EXPECT_EQ(state.phase(), c.after_quitting);
            if (c.from == P::ExitAllowed)
                EXPECT_EQ(refused, std::nullopt);
            else
                EXPECT_EQ(refused, (TransitionError{.from = c.from, .to = P::Quitting}));
        }
    }
}

TEST(TransitionError, ReadsAsTheRefusedMove) {
    SessionState state;
    const std::optional<TransitionError> refused = state.begin_quitting();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(to_string(*refused), "cannot move from Launching to Quitting");
    EXPECT_EQ(fmt::format("not quitting: {}", *refused),
              "not quitting: cannot move from Launching to Quitting");
    // The text is made from the two phases alone, so a refused move to the same phase reads
    // properly too.
    EXPECT_EQ(to_string({.from = SessionPhase::Quitting, .to = SessionPhase::Quitting}),
              "cannot move from Quitting to Quitting");
}

TEST(SessionState, LetsOnlyOneOfManyRacingCallersQuit) {
    SessionState state;
    (void)state.allow_exit();
    std::atomic<int> moved{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            (void)state.allow_exit();
            // An empty result is success, hence the negation. If the allow_exit before it could
            // take a quitting state back to ExitAllowed, a second thread would get through and the
            // count would exceed one.
            if (!state.begin_quitting())
                ++moved;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(moved.load(), 1);
    EXPECT_EQ(state.phase(), SessionPhase::Quitting);
}

TEST(SessionState, NeverMovesBackWhateverTheOrderOfCalls) {
    // Every sequence of three moves from Launching leaves a phase no lower than any seen before.
    for (int sequence = 0; sequence < 64; ++sequence) {
        SessionState state;
        SessionPhase highest = state.phase();
        for (int step = 0; step < 3; ++step) {
            // Each step takes two bits of the number, lowest first, so 64 numbers cover all
            // sequences of three out of four moves. For example 27 gives 3, 2, 1: begin_quitting,
            // which is refused, then refuse, then allow_exit.
            switch ((sequence >> (2 * step)) & 3) {
            case 0:
                (void)state.mark_ready();
                break;
            case 1:
                (void)state.allow_exit();
                break;
            case 2:
                state.refuse();
                break;
            default:
                (void)state.begin_quitting();
                break;
            }
            EXPECT_GE(state.phase(), highest);
            highest = state.phase();
        }
    }
    (void)ALL_PHASES;
}

} // namespace

// A lookup before start-up managed the state ends the program naming the state as the shell
// calls it, not as the compiler does.
namespace {

// The harness starts a bare application without registering the shell, so nothing has managed T.
template <typename T>
void look_up_unmanaged() {
    framework::testing::HeadlessApp harness;
    harness.start();
    (void)harness.app->state<T>();
}

} // namespace

TEST(ManagedStateDeathTest, NamesTheShellsStatesByTheirStateNames) {
    // This style runs the test binary afresh for the child process instead of going on from a
    // fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The message is matched as a regular expression, so its parentheses are escaped.
    EXPECT_EXIT(look_up_unmanaged<orlu::app::SessionState>(), ::testing::ExitedWithCode(101),
                "state\\(\\) called before manage\\(\\) for orlu_app::session::SessionState\n");
    EXPECT_EXIT(look_up_unmanaged<orlu::app::PageWatch>(), ::testing::ExitedWithCode(101),
                "state\\(\\) called before manage\\(\\) for orlu_app::page_watch::PageWatch\n");
}
