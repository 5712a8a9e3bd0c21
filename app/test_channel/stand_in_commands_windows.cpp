/*
 * Lets a test play the page and the web engine of the exam window. Each engine command is a
 * function over the engine and the request's arguments; over_stand_in wraps it into a channel
 * command that looks the engine up first, so these functions never deal with a missing window. A
 * page call takes two kinds of request: invoke starts it and returns an id, and answer is asked
 * with that id for the result. The close_request command goes round the engine and posts to the
 * window itself.
 */
#include "exam_handle.hpp"
#include "stand_in_commands.hpp"

#include <windows.h>

#include <framework/win32_stand_in.hpp>

namespace orlu::test_channel {
namespace {

using framework::win32::StandInEngine;

// Fails when there is no exam window or the window has no engine. The pointer is borrowed: callers
// use it within one command and do not keep it.
Result<StandInEngine*> stand_in(const framework::App& app) {
    StandInEngine* engine = StandInEngine::of(ORLU_TRY(exam_hwnd(app)));
    if (engine == nullptr)
        return make_error("the exam window has no stand-in engine");
    return engine;
}

// A command over the exam window's stand-in and the request's arguments.
using EngineCommand = std::function<Result<Json>(StandInEngine&, const Json& args)>;

Command over_stand_in(const framework::App& app, EngineCommand command) {
    // The engine is looked up at every call, so commands may be registered before the exam window
    // exists, and one opened later is found too.
    return [app, command = std::move(command)](const Json& args) -> Result<Json> {
        StandInEngine* engine = ORLU_TRY(stand_in(app));
        return command(*engine, args);
    };
}

Result<Json> invoke(StandInEngine& engine, const Json& args) {
    const std::string page = ORLU_TRY(string_arg(args, "page"));
    const std::string command = ORLU_TRY(string_arg(args, "name"));
    // The name "args" occurs at two levels: the outer object belongs to the channel's request,
    // this inner value to the page's call. It is passed on as JSON text whatever its type, and as
    // "{}" when left out.
    const auto call_args = args.find("args");
    const std::string call_json = call_args == args.end() ? std::string("{}") : call_args->dump();
    return Json{{"id", engine.invoke(page, command, call_json)}};
}

Result<Json> answer(StandInEngine& engine, const Json& args) {
    const auto id = ORLU_TRY(integer_arg(args, "id"));
    const auto found = engine.answer(static_cast<std::uint64_t>(id));
    // An id without an answer yields null, so a test can ask again; an answered call yields an
    // object with ok and value.
    if (!found)
        return Json(nullptr);
    // The value arrives as text. Text that parses becomes JSON, so 42 gives a number; anything
    // else, such as plain words, is kept as a string.
    Json value = Json::parse(found->value, nullptr, false);
    if (value.is_discarded())
        value = found->value;
    return Json{{"ok", found->ok}, {"value", std::move(value)}};
}

Result<Json> request_document(StandInEngine& engine, const Json& args) {
    const auto outcome = engine.engine().request_document(ORLU_TRY(string_arg(args, "url")));
    // The response stays null when the engine supplied none; the code is given either way.
    Json answer{{"code", outcome.code}, {"response", nullptr}};
    if (outcome.response) {
        const auto& response = *outcome.response;
        answer["response"] = Json{{"status", response.status_code},
                                  {"reason", response.reason_phrase},
                                  {"headers", response.headers},
                                  {"has_content", response.content.has_value()}};
    }
    return answer;
}

Result<Json> scripts(StandInEngine& engine, const Json&) {
    Json injected = Json::array();
    for (const auto& script : engine.injected_scripts())
        injected.push_back(
            Json{{"source", script.source}, {"main_frame_only", script.main_frame_only}});
    return Json{{"evaluated", engine.evaluated_scripts()},
                {"injected", std::move(injected)},
                {"navigations", engine.navigations()}};
}

} // namespace

void add_stand_in_commands(Channel& channel, const framework::App& app) {
    channel.add("invoke", over_stand_in(app, invoke));
    channel.add("answer", over_stand_in(app, answer));
    channel.add("scripts", over_stand_in(app, scripts));
    channel.add("page", over_stand_in(app, [](StandInEngine& engine, const Json&) -> Result<Json> {
                    return Json{{"address", engine.address()},
                                {"reloads", engine.reloads()},
                                {"zoom", engine.zoom()}};
                }));
    // Loads: a whole load as the page would make it, a navigation only asked, a load started but
    // never finished, and one finished; "stall" keeps the program's own loads from finishing.
    channel.add("load",
                over_stand_in(app, [](StandInEngine& engine, const Json& args) -> Result<Json> {
                    return Json(engine.load(ORLU_TRY(string_arg(args, "url"))));
                }));
    channel.add("navigate",
                over_stand_in(app, [](StandInEngine& engine, const Json& args) -> Result<Json> {
                    return Json(engine.start_navigation(ORLU_TRY(string_arg(args, "url"))));
                }));
    channel.add("start_load",
                over_stand_in(app, [](StandInEngine& engine, const Json& args) -> Result<Json> {
                    // The answer true says just that the call was made, not how the load went.
                    engine.start_load(ORLU_TRY(string_arg(args, "url")));
                    return Json(true);
                }));
    channel.add("finish_load",
                over_stand_in(app, [](StandInEngine& engine, const Json& args) -> Result<Json> {
                    engine.finish_load(ORLU_TRY(string_arg(args, "url")));
                    return Json(true);
                }));
    channel.add("stall",
                over_stand_in(app, [](StandInEngine& engine, const Json& args) -> Result<Json> {
                    const auto on = args.find("on");
                    // The flag is inverted: "on" set to true stops loads from finishing. A missing
                    // or non-boolean "on" counts as false and lets them finish again.
                    engine.set_loads_finish(!(on != args.end() && on->is_boolean() && *on));
                    return Json(true);
                }));
    // The engine's events.
    channel.add("frame_navigation",
                over_stand_in(app, [](StandInEngine& engine, const Json& args) -> Result<Json> {
                    const auto outcome =
                        engine.engine().start_frame_navigation(ORLU_TRY(string_arg(args, "url")));
                    return Json{{"code", outcome.code}, {"cancelled", outcome.cancelled}};
                }));
    channel.add("document_request", over_stand_in(app, request_document));
    channel.add(
        "process_failed",
        over_stand_in(app, [](StandInEngine& engine, const Json& args) -> Result<Json> {
            // The kind is narrowed to 32 bits below, so the number has to fit that range.
            const auto kind = ORLU_TRY(integer_arg(args, "kind"));
            return Json{{"code", engine.engine().fail_process(static_cast<std::int32_t>(kind))}};
        }));
    channel.add("new_window",
                over_stand_in(app, [](StandInEngine& engine, const Json& args) -> Result<Json> {
                    const auto response =
                        engine.request_new_window(ORLU_TRY(string_arg(args, "url")));
                    // A response other than Allow is reported as "deny".
                    return Json(response == framework::NewWindowResponse::Allow ? "allow" : "deny");
                }));
    channel.add("download",
                over_stand_in(app, [](StandInEngine& engine, const Json& args) -> Result<Json> {
                    return Json(engine.request_download(ORLU_TRY(string_arg(args, "url"))));
                }));
    // A close request the way the window system sends one.
    channel.add("close_request", [app](const Json&) -> Result<Json> {
        // Posting queues WM_CLOSE and returns before the window handles it, so true means queued,
        // not closed. Sending it instead would keep this command waiting for the handler.
        const HWND window = ORLU_TRY(exam_hwnd(app));
        return Json(PostMessageW(window, WM_CLOSE, 0, 0) != FALSE);
    });
}

} // namespace orlu::test_channel
