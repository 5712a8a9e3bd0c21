#include "unit/framework/harness.hpp"

#include <gtest/gtest.h>

namespace framework::testing {
namespace {

TEST(ShortcutIds, ShiftTheModifierBitsAboveTheKeyNumber) {
    EXPECT_EQ(static_cast<int>(Key::KeyQ), 35);
    EXPECT_EQ(modifiers::CONTROL, 0x08u);
    EXPECT_EQ((Shortcut{modifiers::CONTROL, Key::KeyQ}).id(), 524323u);
    EXPECT_EQ((Shortcut{modifiers::CONTROL | modifiers::SHIFT, Key::KeyQ}).id(), 0x1080023u);
    EXPECT_EQ((Shortcut{0, Key::KeyA}).id(), 19u);
}

TEST(ShortcutNames, ReadAsModifiersThenTheKey) {
    EXPECT_EQ(describe(Shortcut{modifiers::CONTROL, Key::KeyQ}), "Control+KeyQ");
    EXPECT_EQ(describe(Shortcut{modifiers::ALT | modifiers::SHIFT, Key::F5}), "Alt+Shift+F5");
    EXPECT_EQ(key_from_name("KeyQ"), Key::KeyQ);
    EXPECT_EQ(key_from_name("Pause"), Key::Pause);
    EXPECT_FALSE(key_from_name("Nope"));
}

class GlobalShortcuts : public ::testing::Test {
protected:
    void SetUp() override {
        Builder builder;
        builder.service(global_shortcut_service(
            [this](const App&, const Shortcut& shortcut, ShortcutState state) {
                seen.push_back(std::to_string(shortcut.id()) +
                               (state == ShortcutState::Pressed ? " pressed" : " released"));
            }));
        harness.start(std::move(builder));
    }

    GlobalShortcutService& service() { return harness.app->state<GlobalShortcutService>(); }

    HeadlessApp harness;
    std::vector<std::string> seen;
    const Shortcut ctrl_q{modifiers::CONTROL, Key::KeyQ};
};

TEST_F(GlobalShortcuts, DeliverPressesAndReleasesOfRegisteredShortcutsToTheHandler) {
    ASSERT_TRUE(service().register_shortcut(ctrl_q));
    EXPECT_EQ(harness.backend->registered_shortcuts(), (std::vector<Shortcut>{ctrl_q}));
    harness.backend->press(ctrl_q);
    harness.backend->release(ctrl_q);
    harness.backend->press(Shortcut{modifiers::CONTROL | modifiers::SHIFT, Key::KeyQ});
    EXPECT_EQ(seen, (std::vector<std::string>{"524323 pressed", "524323 released"}));
}

TEST_F(GlobalShortcuts, AnswerTheBackendsErrorWhenRegistrationFails) {
    harness.backend->fail_shortcut_registration("the hot key is held by another program");
    auto registered = service().register_shortcut(ctrl_q);
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error().text, "the hot key is held by another program");
    EXPECT_FALSE(service().is_registered(ctrl_q));
}

TEST_F(GlobalShortcuts, RefuseTheSameShortcutTwice) {
    ASSERT_TRUE(service().register_shortcut(ctrl_q));
    auto again = service().register_shortcut(ctrl_q);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, "the shortcut Control+KeyQ is registered already");
}

TEST_F(GlobalShortcuts, RegisterOnTheMainThreadWhenAskedFromAnother) {
    orlu::Result<void> registered = orlu::make_error("not yet");
    std::thread asker([&] { registered = service().register_shortcut(ctrl_q); });
    ASSERT_TRUE(harness.backend->pump_until([&] { return service().is_registered(ctrl_q); }));
    asker.join();
    EXPECT_TRUE(registered);
}

TEST(GlobalShortcutsDeathTest, EndTheProgramWhenTheServiceWasNeverRegistered) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HeadlessApp harness;
            harness.start();
            (void)harness.app->state<GlobalShortcutService>();
        },
        ::testing::ExitedWithCode(101),
        "state\\(\\) called before manage\\(\\) for "
        "framework::global_shortcut::GlobalShortcutService");
}

} // namespace
} // namespace framework::testing
