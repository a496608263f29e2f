#pragma once
// The main window's navigation chrome: the sidebar rail, a strip of top tabs,
// or the top-shelf home.
#include <optional>
#include <string>

namespace orlen {

class Defaults;

enum class NavStyle { rail, tabs, shelf };

struct NavStyles {
    static const char* raw(NavStyle style);
    // Exact and case-sensitive: "tabs" and "shelf"; any other text is the rail.
    static NavStyle parse(const std::string& text);
    // `forced` when there is one (the preference is then not read), else the
    // stored preference, else the rail.
    static NavStyle current(const std::optional<std::string>& forced, const std::optional<std::string>& preference);
    static NavStyle current(const std::optional<std::string>& forced, const Defaults& defaults);
};

}  // namespace orlen
