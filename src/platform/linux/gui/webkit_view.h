// The engine's part of the GTK backend: a shell window's WebKitWebView with
// what its sources (webview_gtk.cpp, page_call_gtk.cpp, popup_gtk.cpp) share.
// Nothing outside them includes it.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "platform/linux/gui/webview_gtk.h"
#include "platform/shell_core.h"

namespace vandrel::platform {

struct webkit_view final : gtk_webview {
  explicit webkit_view(window_handle::impl& shell_window) : owner(&shell_window) {}

  window_handle::impl* owner;  // the records this belongs to; they outlive it
  window_handle handle() const { return window_handle(owner->shared_from_this()); }

  WebKitWebView* view = nullptr;  // null once destroyed

  // The address of the document that committed last. Page calls are judged by
  // it, not by the view's current address, which moves to the next page as
  // soon as a navigation starts while the old document can still post calls.
  std::string document_address;

  // Page calls that get no answer (wrong invoke key); released with their document.
  std::vector<WebKitScriptMessageReply*> unanswered;

  // Windows that pages of this view have opened (and they in turn), open now.
  // Their pages post to this view's page-call handler too, indistinguishable
  // from its own.
  int open_popups = 0;

  GtkWidget* widget() override { return GTK_WIDGET(view); }
  status load(const std::string& address) override;
  status run_script(const std::string& script) override;

  void release_unanswered();
};

// What a signal handler of the view holds: the window's handle, which keeps
// its records alive, and the view's part among them.
struct view_link {
  window_handle handle;
  webkit_view* native;
};

inline const view_link& view_link_from(gpointer data) {
  return *static_cast<const view_link*>(data);
}

template <class Callback>
void connect_view_signal(gpointer instance, const char* signal, Callback callback,
                         const view_link& link) {
  g_signal_connect_data(
      instance, signal, G_CALLBACK(callback), new view_link(link),
      [](gpointer data, GClosure*) { delete static_cast<view_link*>(data); }, GConnectFlags(0));
}

// Page-call wiring of a new view's content manager. Defined in page_call_gtk.cpp.
void attach_page_calls(WebKitUserContentManager* content, const view_link& link);

// Opens what the view's pages ask to open in a new window (window.open, links
// and forms with a target) in a window of the browser's own, outside the
// shell's window list; `owner` is the shell window's view the chain of
// openers started from. Defined in popup_gtk.cpp.
void open_new_windows_from(WebKitWebView* view, const view_link& owner);

}  // namespace vandrel::platform
