// The web-process half of the page bridge's channel: the message handler pages post to, and the
// scripts the view has run in a page.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace framework::gtk {

// Puts the message handler into every frame's page world from the extension's start on.
void start_page_bridge(WebKitWebExtension* extension);
// Takes the view's script messages for `page`: true when `message` was one.
bool run_page_script(WebKitWebPage* page, WebKitUserMessage* message);

} // namespace framework::gtk
