#include "unit/framework/harness.hpp"

#include <array>
#include <chrono>
#include <fmt/format.h>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace framework::testing {
namespace {

enum class Action { Paste, Print };

} // namespace
} // namespace framework::testing

// An application's own argument type, read with the framework's reason templates.
template <>
struct framework::FromArg<framework::testing::Action> {
    static orlu::Result<framework::testing::Action, ArgError> read(const nlohmann::json& value) {
        static constexpr std::array<std::string_view, 2> WORDS = {"paste", "print"};
        if (value.is_string()) {
            const auto& word = value.get_ref<const std::string&>();
            if (word == "paste")
                return framework::testing::Action::Paste;
            if (word == "print")
                return framework::testing::Action::Print;
            return ArgError{unknown_variant(word, WORDS)};
        }
        if (value.is_object())
            return ArgError{invalid_value(value, "map with a single key")};
        return ArgError{invalid_type(value, "string or map")};
    }
};

namespace framework::testing {
namespace {

struct ValueCase {
    nlohmann::json value;
    std::string description;
};

class ValueDescriptions : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueDescriptions, ReadAsTheRefusalsWriteThem) {
    EXPECT_EQ(describe_value(GetParam().value), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ValueDescriptions,
    ::testing::Values(ValueCase{nullptr, "null"}, ValueCase{true, "boolean `true`"},
                      ValueCase{false, "boolean `false`"}, ValueCase{5, "integer `5`"},
                      ValueCase{-3, "integer `-3`"}, ValueCase{1.5, "floating point `1.5`"},
                      ValueCase{2.0, "floating point `2.0`"}, ValueCase{"copy", "string \"copy\""},
                      ValueCase{"say \"hi\"", "string \"say \\\"hi\\\"\""},
                      ValueCase{nlohmann::json::array({1}), "sequence"},
                      ValueCase{nlohmann::json::object(), "map"}));

TEST(ReasonTemplates, FillTheirPlaceholders) {
    static constexpr std::array<std::string_view, 3> WORDS = {"paste", "drop", "file_picker"};
    EXPECT_EQ(unknown_variant("copy", WORDS),
              "unknown variant `copy`, expected one of `paste`, `drop`, `file_picker`");
    EXPECT_EQ(unknown_variant("copy", std::span(WORDS).first(1)),
              "unknown variant `copy`, expected `paste`");
    EXPECT_EQ(invalid_type(nullptr, "string or map"), "invalid type: null, expected string or map");
    EXPECT_EQ(invalid_value(nlohmann::json::object(), "map with a single key"),
              "invalid value: map, expected map with a single key");
    EXPECT_EQ(missing_key("report_blocked", "action"),
              "command report_blocked missing required key action");
    EXPECT_EQ(bytes_payload("report_blocked", "action"),
              "command report_blocked expected a value for key action but the IPC call used a "
              "bytes payload");
    EXPECT_EQ(invalid_args("action", "report_blocked", "why"),
              "invalid args `action` for command `report_blocked`: why");
}

class ArgumentRefusals : public ::testing::Test {
protected:
    void SetUp() override {
        Builder builder;
        builder.invoke_handler([this](Invoke& invoke) {
            if (invoke.command() != "ping")
                return false;
            auto action = invoke.arg<Action>("action");
            if (!action) {
                invoke.reject(action.error().text);
                return true;
            }
            actions.push_back(action.value());
            invoke.resolve(nullptr);
            return true;
        });
        harness.start(std::move(builder));
        page = harness.local_page({"allow-ping"});
    }

    headless::IpcAnswer call(nlohmann::json args) {
        auto id = page->invoke("http://orlu.localhost/", "ping", std::move(args));
        harness.backend->pump();
        return page->answer(id).value_or(headless::IpcAnswer{false, "no answer"});
    }

    HeadlessApp harness;
    headless::Window* page = nullptr;
    std::vector<Action> actions;
};

TEST_F(ArgumentRefusals, NameTheMissingKey) {
    auto answer = call(nlohmann::json::object());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "invalid args `action` for command `ping`: command ping missing "
                            "required key action");
}

TEST_F(ArgumentRefusals, NameABytesPayload) {
    auto id = page->invoke_bytes("http://orlu.localhost/", "ping", {1, 2, 3});
    harness.backend->pump();
    EXPECT_EQ(page->answer(id)->value,
              "invalid args `action` for command `ping`: command ping expected a value for key "
              "action but the IPC call used a bytes payload");
}

TEST_F(ArgumentRefusals, DescribeTheValueTheReaderRefused) {
    EXPECT_EQ(call({{"action", "copy"}}).value,
              "invalid args `action` for command `ping`: unknown variant `copy`, expected one of "
              "`paste`, `print`");
    EXPECT_EQ(call({{"action", 3}}).value,
              "invalid args `action` for command `ping`: invalid type: integer `3`, expected "
              "string or map");
    EXPECT_EQ(call({{"action", {{"a", 1}, {"b", 2}}}}).value,
              "invalid args `action` for command `ping`: invalid value: map, expected map with a "
              "single key");
    EXPECT_TRUE(actions.empty());
}

TEST_F(ArgumentRefusals, LetAValidArgumentThrough) {
    auto answer = call({{"action", "print"}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, nullptr);
    EXPECT_EQ(actions, (std::vector<Action>{Action::Print}));
}

TEST(Commands, UnknownToEveryHandlerAreRefused) {
    HeadlessApp harness;
    harness.start();
    auto* page = harness.local_page({"allow-ping"});
    auto id = page->invoke("http://orlu.localhost/", "ping");
    harness.backend->pump();
    EXPECT_EQ(page->answer(id)->value, "command ping not found");
}

TEST(Commands, RunSynchronouslyOnTheMainThreadAndAsynchronouslyOnTheWorkers) {
    HeadlessApp harness;
    std::thread::id sync_thread, async_thread;
    Builder builder;
    builder.invoke_handler([&](Invoke& invoke) {
        if (invoke.command() == "ping") {
            sync_thread = std::this_thread::get_id();
            invoke.resolve({{"from", "main"}});
            return true;
        }
        if (invoke.command() == "pong") {
            invoke.run_async([&](Invoke call) {
                async_thread = std::this_thread::get_id();
                call.resolve({{"page", call.page_url()}, {"window", call.window_label()}});
            });
            return true;
        }
        return false;
    });
    harness.start(std::move(builder));
    auto* page = harness.local_page({"allow-ping", "allow-pong"});
    auto sync = page->invoke("http://orlu.localhost/", "ping");
    EXPECT_EQ(sync_thread, std::this_thread::get_id());
    EXPECT_EQ(page->answer(sync)->value, (nlohmann::json{{"from", "main"}}));
    auto async = page->invoke("http://orlu.localhost/a", "pong");
    ASSERT_TRUE(harness.backend->pump_until([&] { return page->answer(async).has_value(); }));
    EXPECT_NE(async_thread, std::this_thread::get_id());
    EXPECT_EQ(page->answer(async)->value,
              (nlohmann::json{{"page", "http://orlu.localhost/a"}, {"window", "main"}}));
}

// Made on a thread by its first use there; tells when that thread has ended.
struct ThreadEnd {
    std::shared_ptr<std::promise<void>> ended;
    ~ThreadEnd() {
        if (ended)
            ended->set_value();
    }
};

TEST(Commands, MayDropTheApplicationsLastHandleOnTheirWorker) {
    using namespace std::chrono_literals;
    std::promise<void> started, released;
    auto worker_ended = std::make_shared<std::promise<void>>();
    auto ended = worker_ended->get_future();
    auto release = released.get_future().share();
    {
        HeadlessApp harness;
        Builder builder;
        builder.invoke_handler([&started, worker_ended, release](Invoke& invoke) {
            invoke.run_async([&started, worker_ended, release](Invoke call) {
                thread_local ThreadEnd end;
                end.ended = worker_ended;
                started.set_value();
                (void)release.wait_for(60s);
                call.resolve("done");
            });
            return true;
        });
        harness.start(std::move(builder));
        auto* page = harness.local_page({"allow-pong"});
        page->invoke("http://orlu.localhost/", "pong");
        ASSERT_EQ(started.get_future().wait_for(60s), std::future_status::ready);
        // From here the running job holds the application's last handle.
        harness.app.reset();
    }
    released.set_value();
    // Workers end only when their pool stops, and only the application's end stops it: the worker
    // ends the application when its job is destroyed, and must then leave without the pool.
    EXPECT_EQ(ended.wait_for(60s), std::future_status::ready);
}

TEST(Commands, AnswerOnlyTheDocumentThatMadeTheCall) {
    HeadlessApp harness;
    std::optional<Invoke> held;
    Builder builder;
    builder.invoke_handler([&](Invoke& invoke) {
        if (invoke.command() == "ping") {
            held.emplace(std::move(invoke));
            return true;
        }
        invoke.resolve("pong");
        return true;
    });
    harness.start(std::move(builder));
    auto* page = harness.local_page({"allow-ping", "allow-pong"});
    auto old_call = page->invoke("http://orlu.localhost/", "ping");
    page->start_load("http://orlu.localhost/index.html?not-loading");
    held->resolve("for the old page");
    EXPECT_FALSE(page->answer(old_call));
    auto new_call = page->invoke("http://orlu.localhost/index.html?not-loading", "pong");
    EXPECT_EQ(page->answer(new_call)->value, "pong");
}

TEST(Commands, ACallLeftUnansweredIsRejected) {
    HeadlessApp harness;
    Builder builder;
    builder.invoke_handler([](Invoke&) { return true; });
    harness.start(std::move(builder));
    auto* page = harness.local_page({"allow-ping"});
    auto id = page->invoke("http://orlu.localhost/", "ping");
    harness.backend->pump();
    EXPECT_EQ(page->answer(id)->value, "command ping did not answer");
}

TEST(Commands, AMessageThatIsNotACallIsDropped) {
    LogLines log;
    HeadlessApp harness;
    harness.start();
    harness.window();
    harness.backend->window("main")->send_ipc_text("{not json", "http://orlu.localhost/");
    EXPECT_TRUE(log.contains("WARN framework::ipc: dropped an IPC message that is not a call"));
}

// A call whose argument "value" is `depth` arrays, one inside the other, as a page could send it.
std::string nested_call(std::uint64_t id, std::string_view command, std::size_t depth) {
    std::string text = fmt::format(R"({{"id":{},"cmd":"{}","args":{{"value":)", id, command);
    text.append(depth, '[');
    text.append(depth, ']');
    text.append("}}");
    return text;
}

class DeepCalls : public ::testing::Test {
protected:
    void SetUp() override {
        Builder builder;
        builder.invoke_handler([](Invoke& invoke) {
            if (invoke.command() != "ping")
                return false;
            invoke.resolve(*invoke.body().json());
            return true;
        });
        harness.start(std::move(builder));
        page = harness.local_page({"allow-ping"});
    }

    headless::IpcAnswer send(std::uint64_t id, std::string_view command, std::size_t depth,
                             std::string page_url = "http://orlu.localhost/") {
        page->send_ipc_text(nested_call(id, command, depth), std::move(page_url));
        EXPECT_TRUE(harness.backend->pump_until([&] { return page->answer(id).has_value(); }));
        return page->answer(id).value_or(headless::IpcAnswer{false, "no answer"});
    }

    HeadlessApp harness;
    headless::Window* page = nullptr;
};

TEST_F(DeepCalls, AreRefusedWithoutRunningTheCommand) {
    // The message, its args and "value" are three levels; the arrays make up the rest.
    const std::size_t deepest = IPC_NESTING_LIMIT - 2;
    const std::string refusal =
        fmt::format("the IPC call's message is nested deeper than {} levels", IPC_NESTING_LIMIT);
    for (const std::size_t depth : {deepest + 1, std::size_t{1000}, std::size_t{100'000}}) {
        const auto answer = send(depth, "ping", depth);
        // Compared as a whole: an echoed answer would fill the output.
        EXPECT_TRUE(!answer.ok && answer.value == refusal) << depth;
    }
}

TEST_F(DeepCalls, WithinTheLimitRunAsAnyOther) {
    const std::size_t deepest = IPC_NESTING_LIMIT - 2;
    const auto answer = send(1, "ping", deepest);
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value.dump(),
              nlohmann::json::parse(nested_call(1, "ping", deepest))["args"].dump());
    EXPECT_EQ(send(2, "ping", 1).value, (nlohmann::json{{"value", nlohmann::json::array()}}));
}

TEST_F(DeepCalls, AreCheckedAgainstThePermissionsFirst) {
    EXPECT_EQ(send(1, "pong", 100'000).value, "Command pong not allowed by ACL");
    EXPECT_EQ(send(2, "ping", 100'000, "https://elsewhere.test/").value,
              "Command ping not allowed by ACL");
}

} // namespace
} // namespace framework::testing
