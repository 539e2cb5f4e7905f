// Page-to-shell calls on WebKitGTK, in place of WebView2's web-message channel.
// A script (page_call.js) goes into every top-level document at its start and
// posts each call as JSON text {key, cmd, args} to the script-message handler
// "vandrel", whose reply settles the page's Promise. Here the message is taken
// out of the engine within the size bound, the call's origin is established
// from the committed document's address, and the layer's page-call dispatch
// (page_call_dispatch.h) answers it on the UI thread.
#include <nlohmann/json.hpp>

#include <expected>
#include <string>

#include "platform/callback_guard.h"
#include "platform/linux/gui/engine_url.h"
#include "platform/linux/gui/page_call_script.h"
#include "platform/linux/gui/webkit_view.h"
#include "platform/page_call_dispatch.h"

namespace vandrel::platform {
namespace {

constexpr const char* handler_name = "vandrel";

std::string installed_script(const std::string& key) {
  std::string text(page_call_script());
  const std::string placeholder = "\"@INVOKE_KEY@\"";
  if (const std::size_t at = text.find(placeholder); at != std::string::npos)
    text.replace(at, placeholder.size(), nlohmann::json(key).dump());
  return text;
}

void reply_with(WebKitScriptMessageReply* reply, JSCValue* message,
                const result<std::string>& answer) {
  if (!answer) {
    webkit_script_message_reply_return_error_message(reply, answer.error().message.c_str());
    return;
  }
  JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(message), answer->c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// The page's text. A value that is no string reads as an empty text, which has
// no key. The length is asked first, in the reply's own script context, so that
// a text over the bound is never copied: it counts UTF-16 units, of which the
// UTF-8 form has at least as many bytes.
std::expected<std::string, page_call_drop> message_text(JSCValue* message) {
  if (!jsc_value_is_string(message)) return std::string();
  JSCContext* context = jsc_value_get_context(message);
  JSCValue* length_of =
      jsc_context_evaluate(context, "(function (text) { return text.length; })", -1);
  JSCValue* length = jsc_value_function_call(length_of, JSC_TYPE_VALUE, message, G_TYPE_NONE);
  const double units = jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
  g_object_unref(length);
  g_object_unref(length_of);
  if (units > static_cast<double>(page_call_max_bytes))
    return std::unexpected(page_call_drop::over_bounds);
  char* text = jsc_value_to_string(message);
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

// Answers the call, or keeps it unanswered when it is dropped; `settled` is set
// once either has happened.
void carry_out_page_call(const view_link& link, JSCValue* message, WebKitScriptMessageReply* reply,
                         bool& settled) {
  webkit_view& state = *link.native;
  const std::string& label = window_label(link.handle);
  // While windows that the view's pages opened are open, their calls arrive
  // here too and cannot be told apart, so none is taken for a local page's.
  const bool local = is_local_page(state.document_address) && state.open_popups == 0;
  const page_call_origin origin{local, state.document_address, label, label};
  const std::optional<result<std::string>> answer =
      answer_page_call(link.handle, message_text(message), origin);
  if (!answer) {
    // Kept unanswered until the document goes, so the page's Promise never settles.
    state.unanswered.push_back(reply);
    webkit_script_message_reply_ref(reply);
  } else {
    reply_with(reply, message, *answer);
  }
  settled = true;
}

gboolean on_page_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                      gpointer data) {
  const view_link& link = view_link_from(data);
  if (!link.handle.state().alive || link.native->view == nullptr) return TRUE;
  bool settled = false;
  guarded("a page call", [&] { carry_out_page_call(link, message, reply, settled); });
  if (!settled)
    webkit_script_message_reply_return_error_message(reply,
                                                     "the shell failed to carry out the call");
  return TRUE;
}

}  // namespace

void attach_page_calls(WebKitUserContentManager* content, const view_link& link) {
  const std::string source = installed_script(link.handle.state().app.state().invoke_key);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name,
                                                                         nullptr);
  connect_view_signal(content, "script-message-with-reply-received::vandrel", on_page_call, link);
}

}  // namespace vandrel::platform
