#include "unit/framework/harness.hpp"

#include <gtest/gtest.h>

namespace framework::testing {
namespace {

struct Counter {
    int value = 0;
};

struct Named {
    static constexpr std::string_view STATE_NAME = "app::session::Named";
};

TEST(ManagedState, KeepsTheFirstValueStoredForAType) {
    HeadlessApp harness;
    harness.start();
    EXPECT_TRUE(harness.app->manage(Counter{1}));
    EXPECT_FALSE(harness.app->manage(Counter{2}));
    EXPECT_EQ(harness.app->state<Counter>().value, 1);
}

TEST(ManagedState, AnswersNothingForAnUnmanagedTypeWhenNotInsisting) {
    HeadlessApp harness;
    harness.start();
    EXPECT_EQ(harness.app->try_state<Counter>(), nullptr);
}

TEST(ManagedState, IsSharedByEveryHandleAndThread) {
    HeadlessApp harness;
    harness.start(std::move(Builder().manage(Counter{7})));
    App copy = *harness.app;
    int seen = 0;
    std::thread([&] { seen = copy.state<Counter>().value; }).join();
    EXPECT_EQ(seen, 7);
}

TEST(ManagedStateDeathTest, EndsTheProgramNamingTheTypeOfAnUnmanagedLookup) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HeadlessApp harness;
            harness.start();
            (void)harness.app->state<Named>();
        },
        ::testing::ExitedWithCode(101),
        "state\\(\\) called before manage\\(\\) for app::session::Named");
}

TEST(ManagedStateDeathTest, EndsTheProgramWhenABuilderManagesATypeTwice) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Builder builder;
            builder.manage(Counter{1}).manage(Counter{2});
        },
        ::testing::ExitedWithCode(101), "state for type .*Counter is managed already");
}

TEST(ManagedState, NamesATypeByItsCppNameWhenItDeclaresNone) {
    EXPECT_EQ(type_name<Counter>(), "framework::testing::(anonymous namespace)::Counter");
    EXPECT_EQ(type_name<Named>(), "app::session::Named");
}

TEST(ManagedState, RefusesACommandWhoseStateArgumentIsNotManaged) {
    HeadlessApp harness;
    Builder builder;
    builder.invoke_handler([](Invoke& invoke) {
        auto counter = invoke.state<Counter>("counter");
        if (!counter)
            invoke.reject(counter.error().text);
        else
            invoke.resolve(counter.value()->value);
        return true;
    });
    harness.start(std::move(builder));
    auto* page = harness.local_page({"allow-ping"});
    auto call = page->invoke("http://orlu.localhost/index.html", "ping");
    harness.backend->pump();
    ASSERT_TRUE(page->answer(call));
    EXPECT_FALSE(page->answer(call)->ok);
    EXPECT_EQ(page->answer(call)->value,
              "state not managed for field `counter` on command `ping`. You must call "
              "`.manage()` before using this command");
}

} // namespace
} // namespace framework::testing
