// The web-engine interface on WebKitGTK. One EngineState per web view holds what the shell
// installed (settings, document filters, handlers); the window's signal handlers feed events in
// through the dispatch functions below. How each call maps to WebKitGTK is written in
// include/framework/gtk.hpp.
#pragma once

#include "document_channel.hpp"
#include "framework/engine.hpp"
#include "gtk_keys.hpp"

#include <cstdint>
#include <deque>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace framework::gtk {

// Responses that a document handler set, waiting for the web process to ask for them at their
// address on the response scheme. Main thread only.
class ResponseStore {
public:
    explicit ResponseStore(std::string scheme) : m_scheme(std::move(scheme)) {}
    [[nodiscard]] const std::string& scheme() const { return m_scheme; }
    // The address the refused request is rewritten to.
    std::string put(std::shared_ptr<engine::WebResourceResponse> response);
    // Takes the response stored under the address; none when unknown or taken already.
    std::shared_ptr<engine::WebResourceResponse> take(const std::string& uri);

private:
    // Responses of requests that were dropped after the answer are never asked for; keep a few.
    static constexpr std::size_t kept = 64;
    std::string m_scheme;
    std::uint64_t m_next = 1;
    std::map<std::string, std::shared_ptr<engine::WebResourceResponse>> m_responses;
    std::deque<std::string> m_order;
};

struct EngineState {
    WebKitWebView* view = nullptr; // none once the web view is gone
    GtkWindow* window = nullptr;
    ResponseStore* responses = nullptr;

    bool default_context_menus = true;
    bool host_objects = true;
    bool browser_accelerator_keys = true;
    bool password_autosave = true;
    bool general_autofill = true;

    struct DocumentFilter {
        std::string pattern;
        engine::ResourceContext context;
    };
    std::vector<DocumentFilter> filters;

    std::int64_t next_token = 1;
    std::vector<std::pair<std::int64_t, engine::WebResourceRequestedHandler>> resource_handlers;
    std::vector<std::pair<std::int64_t, engine::NavigationStartingHandler>> frame_handlers;
    std::vector<std::pair<std::int64_t, engine::ProcessFailedHandler>> failure_handlers;
    std::vector<std::pair<std::int64_t, engine::AcceleratorKeyPressedHandler>> key_handlers;

    KeyRepeatTracker keys;

    std::shared_ptr<engine::Controller> controller;
    std::shared_ptr<engine::CoreWebView> core;
    std::shared_ptr<engine::Environment> environment;
};

// Builds the engine objects of one web view (controller, web view, environment).
std::shared_ptr<EngineState> make_engine(WebKitWebView* view, GtkWindow* window,
                                         ResponseStore& responses);

[[nodiscard]] engine::PlatformWebview platform_webview(const std::shared_ptr<EngineState>& state);

// True when a filter covers document requests for `uri` (WebView2's "*" wildcard patterns).
[[nodiscard]] bool filters_documents(const EngineState& state, const std::string& uri);

// A navigation of a frame: raises FrameNavigationStarting; true when a handler cancelled it.
bool dispatch_frame_navigation(const std::shared_ptr<EngineState>& state, const std::string& uri);

// A document request of a main frame or a frame, asked by the web process. Frames first raise
// FrameNavigationStarting; then, when a filter covers the request, WebResourceRequested.
DocumentAnswer dispatch_document(const std::shared_ptr<EngineState>& state,
                                 const DocumentQuestion& question, std::string& response_uri);

void dispatch_process_failed(const std::shared_ptr<EngineState>& state, std::int32_t kind);

// A key press or release of the window; true when a handler marked it handled.
bool dispatch_key(const std::shared_ptr<EngineState>& state, const GdkEventKey& event);

} // namespace framework::gtk
