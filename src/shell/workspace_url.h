// The workspace address: VANDREL_URL when it holds usable text, else the
// built-in default. Chosen once per process, never parsed or normalised here.
#pragma once

#include <string>
#include <string_view>

namespace vandrel::shell {

inline constexpr std::string_view DEFAULT_WORKSPACE_URL = "https://tessary.qorvan.example/vandrel/";

std::string resolve_workspace_url();

}  // namespace vandrel::shell
