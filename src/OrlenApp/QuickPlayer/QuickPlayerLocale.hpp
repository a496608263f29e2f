#pragma once
// libmpv refuses to make an engine unless numbers are formatted the C way
// (LC_NUMERIC "C"), and GTK's start sets every category from the user's
// locale, a decimal comma included in much of Europe. The application calls
// this once after GTK's locale set-up: numbers stay "C", every other category
// (messages, dates, collation) stays the user's.
#include <string>

namespace orlen::QuickPlayerLocale {

void keepNumericC();
// The numeric category's current name.
std::string numeric();

}  // namespace orlen::QuickPlayerLocale
