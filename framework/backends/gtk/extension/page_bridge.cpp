// The page bridge's channel in the web process. The UI process registers no script message
// handler: WebKit would hand it every posted message, and every script's result, as a script
// value, and run a script engine of its own just to hold them. Instead this extension puts the
// handler into every frame's page world, in the same place a registered one would be
// (window.webkit.messageHandlers.framework), and sends what a page posts to the view as text; the
// view's reply (whether it took the message) resolves postMessage's promise. The view's scripts
// arrive as text too and run in the main frame's page world.
#include "page_bridge.hpp"

#include "orlu/base/gobject_ptr.hpp"
#include "page_messages.hpp"

#include <string>

namespace framework::gtk {

using orlu::GObjectPtr;

namespace {

WebKitWebExtension* bridge_extension = nullptr;

// Runs in each frame's page world before the frame's own scripts: the handler can be neither
// replaced nor wrapped by them, as a registered one can't. `send` posts a text to the view and
// calls back with the reply. The engine shows no window.webkit of its own while no handler is
// registered with it, so the whole path is made here.
constexpr char handler_script[] = R"JS((function (send, name) {
  'use strict';
  var Answer = Promise;
  var handler = Object.freeze({ postMessage: function postMessage(message) {
    return new Answer(function (resolve) { send(message, resolve); });
  } });
  var handlers = {};
  Object.defineProperty(handlers, name, { value: handler, enumerable: true });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({ messageHandlers: Object.freeze(handlers) })
  });
}))JS";

void answer(JSCValue* resolve, bool taken) {
    if (!jsc_value_is_function(resolve)) {
        return;
    }
    const auto ignored = GObjectPtr<JSCValue>::adopt(
        jsc_value_function_call(resolve, G_TYPE_BOOLEAN, taken ? TRUE : FALSE, G_TYPE_NONE));
}

void on_reply(GObject* page, GAsyncResult* result, gpointer data) noexcept {
    const auto resolve = GObjectPtr<JSCValue>::adopt(static_cast<JSCValue*>(data));
    const auto reply = GObjectPtr<WebKitUserMessage>::adopt(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, nullptr));
    GVariant* taken = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
    answer(resolve.get(), taken != nullptr && g_variant_is_of_type(taken, G_VARIANT_TYPE_BOOLEAN) &&
                              g_variant_get_boolean(taken));
}

// The handler's native half: only texts go to the view, as only texts were ever taken there.
void post_to_view(JSCValue* message, JSCValue* resolve, gpointer data) noexcept {
    const guint64 page_id = *static_cast<const guint64*>(data);
    WebKitWebPage* page = bridge_extension != nullptr
                              ? webkit_web_extension_get_page(bridge_extension, page_id)
                              : nullptr;
    if (page == nullptr || !jsc_value_is_string(message)) {
        answer(resolve, false);
        return;
    }
    gchar* text = jsc_value_to_string(message);
    if (text == nullptr || !g_utf8_validate(text, -1, nullptr)) {
        g_free(text);
        answer(resolve, false);
        return;
    }
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(page_post_message, g_variant_new_take_string(text)), nullptr,
        on_reply, g_object_ref(resolve));
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer /*data*/) noexcept {
    const auto js =
        GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    const auto install =
        GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(js.get(), handler_script, -1));
    const auto send = GObjectPtr<JSCValue>::adopt(jsc_value_new_function(
        js.get(), nullptr, G_CALLBACK(post_to_view), new guint64(webkit_web_page_get_id(page)),
        [](gpointer data) { delete static_cast<guint64*>(data); }, G_TYPE_NONE, 2, JSC_TYPE_VALUE,
        JSC_TYPE_VALUE));
    const auto installed = GObjectPtr<JSCValue>::adopt(jsc_value_function_call(
        install.get(), JSC_TYPE_VALUE, send.get(), G_TYPE_STRING, page_handler_name, G_TYPE_NONE));
    jsc_context_clear_exception(js.get());
}

} // namespace

void start_page_bridge(WebKitWebExtension* extension) {
    bridge_extension = extension;
    // The page world only: isolated worlds had no handler either.
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}

bool run_page_script(WebKitWebPage* page, WebKitUserMessage* message) {
    if (g_strcmp0(webkit_user_message_get_name(message), page_script_message) != 0) {
        return false;
    }
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        return true;
    }
    gsize length = 0;
    const char* script = g_variant_get_string(parameters, &length);
    // See on_page_message in document_filter.cpp: this engine keeps a page's frames in its own
    // process.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    WebKitFrame* main_frame = webkit_web_page_get_main_frame(page);
#pragma GCC diagnostic pop
    const auto js = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context(main_frame));
    const auto ignored = GObjectPtr<JSCValue>::adopt(
        jsc_context_evaluate(js.get(), script, static_cast<gssize>(length)));
    jsc_context_clear_exception(js.get());
    return true;
}

} // namespace framework::gtk
