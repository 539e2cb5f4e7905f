// The embedded browser of a window: WebKitGTK in place of WebView2.
// - Profile: one WebKitWebContext for the run whose website-data manager keeps
//   its data and cache under local_data_dir()/<app_identifier> (the WebView2
//   user-data folder), with cookies in an SQLite file there so they persist.
// - Browser arguments: autoplay without a user gesture through the view's
//   website policies; developer tools off; zoom pinned at 100 %.
// - Local origin: a custom URI scheme answered from the asset source by the
//   page-serving rules (in place of the http://<name>.localhost origin).
// - Navigation hook: "decide-policy" for navigation actions, before any load,
//   and "load-failed" of the main frame for addresses the engine cannot show
//   (see the comment above on_decide_policy for why).
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/callback_guard.h"
#include "platform/folders.h"
#include "platform/linux/gui/engine_url.h"
#include "platform/linux/gui/webkit_view.h"
#include "platform/page_serving.h"

namespace vandrel::platform {
namespace {

void answer_page_request_unguarded(WebKitURISchemeRequest* request, gpointer data, bool& answered) {
  const auto& shell = *static_cast<const app_handle::impl*>(data);
  const char* address = webkit_uri_scheme_request_get_uri(request);
  page_response answer;
  if (shell.runtime.assets) {
    answer =
        serve_app_page(*shell.runtime.assets, address != nullptr ? address : "", app_page_origin);
  } else {
    answer = {500,
              "text/plain",
              {{"Access-Control-Allow-Origin", std::string(app_page_origin)}},
              "asset not found: "};
  }

  GBytes* body = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  if (!answer.content_type.empty())
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!answer.content_type.empty())
    soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  for (const auto& [name, value] : answer.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  answered = true;
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void answer_page_request(WebKitURISchemeRequest* request, gpointer data) {
  bool answered = false;
  guarded("a page request", [&] { answer_page_request_unguarded(request, data, answered); });
  if (answered) return;
  GError* failure = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED,
                                        "the shell failed to answer the page request");
  webkit_uri_scheme_request_finish_error(request, failure);
  g_error_free(failure);
}

// The run's browser context, made with the first window and kept for the run.
result<WebKitWebContext*> web_context_of(app_handle::impl& shell) {
  static WebKitWebContext* made = nullptr;
  if (made != nullptr) return made;

  result<std::filesystem::path> base = local_data_dir();
  if (!base) return std::unexpected(base.error());
  const std::filesystem::path profile = *base / shell.runtime.app_identifier;
  const std::filesystem::path cache = profile / "cache";
  std::error_code failed;
  std::filesystem::create_directories(cache, failed);
  if (failed)
    return fail("the browser profile folder " + profile.string() +
                " cannot be created: " + failed.message());

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                               (profile / "cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_object_unref(data);

  const std::string scheme(app_page_scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_page_request, &shell,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  made = context;
  return context;
}

// Navigation hook. WebKitGTK does not say which frame a navigation is for:
// "decide-policy" comes alike for the main frame and for subframes, its
// navigation action carries no frame, and the web-process extension API has no
// navigation hook that would. What the engine does tell apart is a failed load
// of the main frame: "load-failed" is emitted for the main frame only. So:
// - an address the engine can show goes to the hook in "decide-policy",
//   before anything loads (a frame's navigation to one goes there too);
// - an address it cannot show (a private scheme such as the quit address) is
//   let through the policy. The engine gives such a navigation up in whatever
//   frame it is made, and reports it only when the main frame made it: the
//   hook decides there, and a refusal keeps the page with no error page over it.
//   A server redirect of the main document to such an address ends the same way.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  // New-window requests keep the engine's default behaviour.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A navigation the hook could not judge is refused.
  const bool allowed = guarded(
      "a navigation decision",
      [&] {
        const url target = url_from_engine(address != nullptr ? address : "");
        return !engine_can_show(target) || allow_navigation(view_link_from(data).handle, target);
      },
      false);
  if (allowed) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_address, GError*,
                        gpointer data) {
  return guarded(
      "a failed navigation",
      [&]() -> gboolean {
        const url target = url_from_engine(failing_address != nullptr ? failing_address : "");
        if (engine_can_show(target)) return FALSE;  // decided before it started
        return allow_navigation(view_link_from(data).handle, target) ? FALSE : TRUE;
      },
      FALSE);
}

void view_committed(WebKitWebView* view, const view_link& link) {
  const char* address = webkit_web_view_get_uri(view);
  link.native->document_address = address != nullptr ? address : "";
  // Calls of the previous document that were never to be answered go with it.
  link.native->release_unanswered();
  document_committed(link.handle);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  guarded("a committed page", [&] { view_committed(view, view_link_from(data)); });
}

void on_view_destroyed(GtkWidget*, gpointer data) {
  webkit_view& state = *view_link_from(data).native;
  state.release_unanswered();
  state.view = nullptr;
}

// Zoom stays at 100 %. The engine binds no zoom keys and does not zoom on
// Ctrl+wheel, so those reach the page as they are; any change of the zoom
// level (a future engine binding, say) is undone at once.
void on_zoom_changed(GObject* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view)) != 1.0)
    webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), 1.0);
}

}  // namespace

status webkit_view::load(const std::string& address) {
  if (view == nullptr) return fail("the window is gone");
  webkit_web_view_load_uri(view, address.c_str());
  return {};
}

status webkit_view::run_script(const std::string& script) {
  if (view == nullptr) return fail("the window is gone");
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return {};
}

void webkit_view::release_unanswered() {
  for (WebKitScriptMessageReply* reply : unanswered) webkit_script_message_reply_unref(reply);
  unanswered.clear();
}

result<std::unique_ptr<gtk_webview>> make_gtk_webview(const window_handle& window) {
  result<WebKitWebContext*> context = web_context_of(window.state().app.state());
  if (!context) return std::unexpected(context.error());

  auto native = std::make_unique<webkit_view>(window.state());
  const view_link link{window, native.get()};

  WebKitSettings* settings =
      webkit_settings_new_with_settings("enable-developer-extras", FALSE, "enable-javascript", TRUE,
                                        "media-playback-requires-user-gesture", FALSE, nullptr);
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  attach_page_calls(content, link);

  GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", *context,
                                              "settings", settings, "website-policies", policies,
                                              "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(policies);
  g_object_unref(settings);
  if (widget == nullptr) return fail("the web view cannot be created");
  native->view = WEBKIT_WEB_VIEW(widget);

  connect_view_signal(widget, "decide-policy", on_decide_policy, link);
  connect_view_signal(widget, "load-changed", on_load_changed, link);
  connect_view_signal(widget, "load-failed", on_load_failed, link);
  connect_view_signal(widget, "destroy", on_view_destroyed, link);
  g_signal_connect(widget, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);
  open_new_windows_from(native->view, link);
  return std::unique_ptr<gtk_webview>(std::move(native));
}

}  // namespace vandrel::platform
