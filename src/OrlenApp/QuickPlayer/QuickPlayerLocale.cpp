/*
 * Fixes the process's number format to the C locale and reads back its name.
 */
#include "OrlenApp/QuickPlayer/QuickPlayerLocale.hpp"

#include <clocale>

namespace orlen::QuickPlayerLocale {

void keepNumericC() { std::setlocale(LC_NUMERIC, "C"); }

std::string numeric() {
    // A null locale asks for the name without changing it.
    const char* name = std::setlocale(LC_NUMERIC, nullptr);
    return name ? name : "";
}

}  // namespace orlen::QuickPlayerLocale
