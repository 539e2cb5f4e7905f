// The application context: everything the shell is built from, compiled in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/image.h"

namespace vandrel::context {

using rgba_image = platform::rgba_image;

inline constexpr std::string_view PRODUCT_NAME = "QorvanTessary";
inline constexpr std::string_view VERSION_TEXT = "0.1.2";
inline constexpr std::string_view APP_IDENTIFIER = "com.qorvan.tess";

struct app_config {
  std::string product_name;
  std::string version;
  std::string app_identifier;
};

struct app_context {
  app_config config;
  std::optional<rgba_image> default_window_icon;
};

app_context build_app_context();

// What the window shell needs of the context, in the layer's terms.
platform::app_runtime to_runtime(app_context context);

}  // namespace vandrel::context
