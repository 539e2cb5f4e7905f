// What the shell does with one message that a page posts on its window's
// page-call channel: read within bounds, decided (page_call.h), then carried
// out by the plug-in or the built-in group it goes to. The backend hands the
// message over and settles the page's call with the answer.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/page_call.h"
#include "platform/result.h"
#include "platform/window.h"

namespace vandrel::platform {

// `message` is the page's text, or why the backend dropped it unread (too
// large to copy). Nothing when the call is dropped: its line has gone to
// standard error and the page's call must stay unanswered. Otherwise the
// answer: JSON text, or the error text the call fails with.
std::optional<result<std::string>> answer_page_call(
    const window_handle& window, const std::expected<std::string, page_call_drop>& message,
    const page_call_origin& origin);

}  // namespace vandrel::platform
