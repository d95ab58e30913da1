#pragma once
// The manual page, tessary(1), made from the same help texts --help prints, so the two never
// disagree. The build writes it (tessary_manual_page) and cmake --install installs it.
#include <string>

namespace tessary {

// The page in the man macros: each help text as preformatted lines under its own heading.
std::string manualPage();

}  // namespace tessary
