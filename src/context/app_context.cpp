#include "context/app_context.h"

namespace vandrel::context {

app_context build_app_context() {
  app_context context;
  context.config = {std::string(PRODUCT_NAME), std::string(VERSION_TEXT),
                    std::string(APP_IDENTIFIER)};
  return context;
}

platform::app_runtime to_runtime(app_context context) {
  platform::app_runtime runtime;
  runtime.product_name = std::move(context.config.product_name);
  runtime.version = std::move(context.config.version);
  runtime.app_identifier = std::move(context.config.app_identifier);
  runtime.default_window_icon = std::move(context.default_window_icon);
  return runtime;
}

}  // namespace vandrel::context
