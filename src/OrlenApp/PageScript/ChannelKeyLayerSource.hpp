#pragma once
// The channel page script: the JavaScript that every frame of every channel
// page carries (key bindings, full screen inside the window, playback, speed
// control and on-screen display). Its text is kept as source files compiled
// into the player; this namespace assembles it for one web view.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace orlen::ChannelKeyLayerSource {

// The name of the script message handler the pages post to.
inline constexpr std::string_view kMessageHandler = "orlen";

// The user agent under which channel pages and channel artwork requests present
// themselves.
extern const std::string_view safariUserAgent;

// The built-in page bindings: the ten key lists and the four skip lengths taken
// from the first four elements of `seek` (short, medium, long, xlong). Missing
// or non-positive lengths take the built-in 10, 30, 120 and 900.
nlohmann::json defaultBindings(const std::vector<int>& seek);
// defaultBindings as compact JSON text.
std::string defaultBindingsJSON(const std::vector<int>& seek);

// True when `bindings` is an object with the ten lists of key names and the
// four positive skip lengths the script reads.
bool bindingsUsable(const nlohmann::json& bindings);

// The assembled script: opening and guard, the bindings serialised from
// `bindings`, the middle, the full-screen flag and the body. Bindings that are
// not usable are replaced by the built-in ones (and the replacement logged), so
// a page never starts with bindings the script cannot read.
std::string source(const nlohmann::json& bindings, bool fullscreenInPlace);
// The same from bindings JSON text (as the shortcut store hands it).
std::string source(std::string_view bindingsJSON, bool fullscreenInPlace);

// `script` without indentation, blank lines and lines that hold only a //
// comment; every other byte stays. Less text for every frame to parse. A text
// with a template literal (a backquote) is returned unchanged, since its
// lines may carry meaningful spaces.
std::string compactScript(std::string_view script);

// The fixed pieces as compiled into the player, compacted.
struct Pieces {
    std::string opening;
    std::string middle;
    std::string body;
};
const Pieces& pieces();

// Installs `script` as the page script of a content manager: a user script
// injected at document start into all frames, and the "orlen" message handler
// in the page's own world. Connect "script-message-received::orlen" before
// calling, so no message is missed.
void install(WebKitUserContentManager* manager, const std::string& script);

}  // namespace orlen::ChannelKeyLayerSource
