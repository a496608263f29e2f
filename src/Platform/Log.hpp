#pragma once
// One line per event on standard error. Text from outside (pages, the network,
// files) is escaped so it can never forge or split a line.
#include <string>
#include <string_view>

namespace orlen {

struct Log {
    // Writes `text` and a line feed in one write; control characters in `text`
    // are escaped.
    static void line(std::string_view text);
    // `tag` then `text`, e.g. Log::tagged("ORLEN_OPEN ", "netflix ms=12").
    static void tagged(std::string_view tag, std::string_view text);
    // Control characters as \n, \r, \t or \xHH; everything else unchanged.
    static std::string escape(std::string_view text);
    // Redirects lines for tests; nullptr restores standard error.
    using Sink = void (*)(std::string_view line, void* context);
    static void setSink(Sink sink, void* context);
};

}  // namespace orlen
