// The messages the two halves of the backend exchange about a page's scripts. Both directions
// carry text only, so the UI process never holds a script value (and never starts a script engine
// of its own to read one).
#pragma once

namespace framework::gtk {

// Page to view: one text a page script posted to the bridge's message handler. The view replies
// with a boolean: whether it took the message.
inline constexpr char page_post_message[] = "framework-post";
// View to page: a script to run in the main frame's page world. No reply.
inline constexpr char page_script_message[] = "framework-script";
// The name the page reaches the handler under: window.webkit.messageHandlers.<name>.
inline constexpr char page_handler_name[] = "framework";

} // namespace framework::gtk
