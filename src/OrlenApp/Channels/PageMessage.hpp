#pragma once
// A message a channel page posts to the "orlen" handler, read into what the
// application does with it. Page text is untrusted: fields written into files
// and logs are capped and carry no line breaks.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orlen {

struct PageMessage {
    enum class Kind { ignored, rate, osd, watching, fullscreen, doubletoggle, log };

    Kind kind = Kind::ignored;
    double rate = 1.0;      // "rate"
    bool rateFinite = true; // a rate that is not a finite number changes nothing
    std::string text;       // "osd", "log"
    std::string title, url; // "watching"
    bool on = false;        // "fullscreen"
    std::string host, ring; // "doubletoggle"

    static constexpr std::size_t fieldCap = 4096;

    // Reads a posted body; anything that is not an object with a text
    // "action" of the six known ones is `ignored`, and so is a "watching"
    // without a text title and address.
    static PageMessage decode(const nlohmann::json& body);

    // At most `fieldCap` bytes (cut at a character boundary) with CR and LF
    // written as "\r" and "\n".
    static std::string oneLine(std::string_view text, std::size_t cap = fieldCap);

    // "<UTC time> host=<host> ring=<ring>\n" for "key-events.log".
    static std::string keyEventLine(double secondsSince1970, std::string_view host, std::string_view ring);
    // 2026-12-13T19:42:35Z
    static std::string isoTime(double secondsSince1970);
};

}  // namespace orlen
