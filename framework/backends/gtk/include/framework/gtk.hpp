// The GTK 3 + WebKitGTK 4.1 backend: one GtkWindow per window, its whole client area one
// WebKitWebView, the web process sandboxed, GLib's main loop as the event loop.
//
// Where WebKitGTK has no exact counterpart, this backend does the closest faithful thing:
// - Navigations: WebKitGTK's navigation policy doesn't say which frame navigates. Before a page
//   navigates, the web-process extension is asked whether one of the page's frame elements
//   (in documents the main frame can reach) is about to show that address: if so the navigation
//   is a frame's and goes to FrameNavigationStarting (http documents when they are requested),
//   otherwise it is the main frame's and goes to the navigation handler. A frame navigated from
//   inside (a link in an iframe) is taken for the main frame's; a main-frame document taken for a
//   frame's is put to the navigation handler when it is requested.
// - The document filter: the UI process can't answer a request itself. A web-process extension
//   asks, over a private Unix socket, about every request whose fetch metadata marks it as a
//   document of the main frame or a frame ("Sec-Fetch-Dest" document, iframe or frame), and
//   rewrites a refused one to an address of the response scheme, which serves the response the
//   handler set (403 "Forbidden", empty). Requests without fetch metadata (the custom scheme,
//   data: and about: documents) are not filtered. A refused redirect target is dropped by the
//   engine instead of showing the response. When the extension can't ask, it refuses.
// - The local http origin: main-frame navigations to http://<LOCAL_HOST> are sent to the same
//   address on the custom scheme; the extension rewrites frames' and subresources' requests
//   likewise. Those pages end up on the custom-scheme origin.
// - Process failures: a crashed, killed, or memory-exceeding page process is
//   RENDER_PROCESS_EXITED; an unresponsive one is RENDER_PROCESS_UNRESPONSIVE. WebKitGTK has no
//   browser process apart from this program (the network process restarts on its own), so
//   BROWSER_PROCESS_EXITED is never raised: losing the browser means losing the program.
// - Keys: X11 repeats held keys as presses without releases; a press of a key that is still down
//   counts as an auto-repeat (WasKeyDown). Virtual-key codes are mapped from GDK key values;
//   Ctrl's state is the event's own.
// - Settings with nothing to switch off in WebKitGTK are recorded and succeed: host objects (it
//   has none), browser accelerator keys (it binds no browser keys of its own), password saving
//   and general autofill (it has neither). The default context menu is suppressed through the
//   context-menu signal.
// - Zoom keys: WebKitGTK has no built-in zoom control; with the option on, Ctrl+wheel zooms in
//   steps of 0.1. Touch pinch zoom can't be switched off.
// - New windows: both paths (window.open through the create signal, target links through
//   new-window actions) are refused whatever the handler answers; this backend opens no second
//   window on a page's request. Script-opened windows reach the handler even without a gesture.
// - Downloads: a response that would download is reported once and refused when the handler says
//   no; a download that starts elsewhere is reported at download-started and cancelled likewise.
// - Page loads: WebKitGTK's load starts before the engine knows whether the response is a page or
//   a download, and a replaced load ends when the view already shows the next address. A load of
//   the main frame is reported Started once its response is known to be a page (or at its end when
//   it fails before any response), then Finished when it loaded or failed, both with that load's
//   own address. A load that turns into a download reports nothing; one that the next load
//   replaces (or a stop cancels) reports no Finished. A server that never answers therefore
//   reports its load only when the load fails.
// - IPC: the bridge posts through the message handler every frame's page world has at
//   window.webkit.messageHandlers.framework; its promise answers whether the view took the
//   message, and the answer arrives through the bridge's answer function. The web-process
//   extension makes that handler and carries each message to the view as text, and runs the
//   view's scripts (the answers among them) in the main frame's page world, so this process never
//   holds a script value. Every message must carry this backend's token, which only the main
//   frame's bridge knows, and is attributed to the address of the document the view shows
//   (committed), not to one still loading.
// - Global shortcuts: not available (there is no lockdown on Linux, their only user).
// - The native handle is a GtkWindow*, tagged Gtk.
// - The extension is loaded from the directory the build put it in (FRAMEWORK_GTK_EXTENSION_DIR
//   in the environment names another); a window can't be made without it.
#pragma once

#include "framework/backend.hpp"

#include <memory>

namespace framework::gtk {

// Opens the display; an application's main hands this to the code that builds its App.
orlu::Result<std::unique_ptr<Backend>> make_backend();

} // namespace framework::gtk
