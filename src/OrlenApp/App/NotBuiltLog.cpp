/*
 * Logs each missing part once, with told_ remembering the names and verb fitting the grammar.
 */
#include "App/NotBuiltLog.hpp"

#include "Platform/Log.hpp"

namespace orlen {

std::string_view NotBuiltLog::verb(std::string_view name) {
    auto firstSpace = name.find(' ');
    std::string_view first = name.substr(0, firstSpace);
    if (first.size() > 4 && first.ends_with("ing")) return "is";
    // Tested before the last word, so "the update card and toast" gets "are" although "toast" is
    // singular.
    if (name.find(" and ") != std::string_view::npos) return "are";
    std::string_view last = name.substr(name.rfind(' ') == std::string_view::npos ? 0 : name.rfind(' ') + 1);
    return last.size() > 2 && last.ends_with('s') && !last.ends_with("ss") ? "are" : "is";
}

void NotBuiltLog::tell(const std::string& name) {
    // A name already in the set stops here.
    if (!told_.insert(name).second) return;
    Log::line("ORLEN_NOT_BUILT: " + name + " " + std::string(verb(name)) + " not part of this build");
}

}  // namespace orlen
