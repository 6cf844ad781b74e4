// The injected scripts' texts as they stand in desktop/scripts, compiled into the program at build time.
#pragma once

#include <string_view>

namespace ambrel::embedded {

extern const std::string_view bridge_js;
extern const std::string_view page_text_logger_js;
extern const std::string_view dev_signin_js;

}  // namespace ambrel::embedded
