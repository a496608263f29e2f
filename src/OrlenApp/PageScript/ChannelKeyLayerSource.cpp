/*
 * Joins the page script from five parts in a fixed order: opening, bindings JSON, middle, a bare
 * true or false, and body. pieces() reads the three fixed parts from the compiled-in GResource,
 * compacts them and keeps them for the life of the process. source() checks the bindings and falls
 * back to defaultBindings() when they fail, and install() hands the finished text to a WebKit
 * content manager. A missing resource throws to the caller, whereas unusable bindings are only
 * logged.
 */
#include "PageScript/ChannelKeyLayerSource.hpp"

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <array>
#include <memory>
#include <stdexcept>

#include "Core/Json.hpp"
#include "Platform/Log.hpp"

extern "C" GResource* orlen_page_script_get_resource(void);
extern "C" void orlen_page_script_register_resource(void);

namespace orlen::ChannelKeyLayerSource {

const std::string_view safariUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/26.6 Safari/605.1.15";

namespace {

// defaultBindings() spells out the same names. A name added here alone would make even the
// built-in bindings fail bindingsUsable().
constexpr std::array<const char*, 10> kLists = {
    "seekBack", "seekForward", "playPause", "fullscreen", "speedUp",
    "speedDown", "speedUpCmd", "speedDownCmd", "speedUpPlain", "speedDownPlain"};
// Paired by index with kBuiltInSeek below, so "short" goes with 10 and "xlong" with 900; reorder
// both or neither.
constexpr std::array<const char*, 4> kSteps = {"short", "medium", "long", "xlong"};
constexpr std::array<int, 4> kBuiltInSeek = {10, 30, 120, 900};

std::string resourceText(const char* name) {
    std::string path = std::string("/com/marivone/orlen/page-script/") + name;
    GError* error = nullptr;
    // A static initialiser runs once, even with several threads, so the resource is registered a
    // single time and before the first lookup.
    static const bool registered = [] {
        orlen_page_script_register_resource();
        return true;
    }();
    (void)registered;
    GBytes* bytes = g_resource_lookup_data(orlen_page_script_get_resource(), path.c_str(),
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
    if (!bytes) {
        // The message is copied first because g_clear_error frees it.
        std::string why = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("page script resource " + path + " missing: " + why);
    }
    // Releases the bytes on every way out, including a throw while the string is built. The data
    // pointer lives only as long as they do, so the text is returned as a copy.
    std::unique_ptr<GBytes, decltype(&g_bytes_unref)> hold(bytes, g_bytes_unref);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string(data, size);
}

}  // namespace

nlohmann::json defaultBindings(const std::vector<int>& seek) {
    nlohmann::json steps = nlohmann::json::object();
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        // Each length falls back by itself: a seek of {5, 0} gives 5, 30, 120 and 900. Elements
        // after the fourth are ignored.
        int value = i < seek.size() && seek[i] > 0 ? seek[i] : kBuiltInSeek[i];
        steps[kSteps[i]] = value;
    }
    return {
        {"seekBack", {"ArrowLeft"}},
        {"seekForward", {"ArrowRight"}},
        {"playPause", {" ", "Enter"}},
        {"fullscreen", {"f"}},
        {"speedUp", {"ArrowUp", "d"}},
        {"speedDown", {"ArrowDown", "s"}},
        {"speedUpCmd", {"ArrowUp"}},
        {"speedDownCmd", {"ArrowDown"}},
        {"speedUpPlain", {"d"}},
        {"speedDownPlain", {"s"}},
        {"seek", steps},
    };
}

std::string defaultBindingsJSON(const std::vector<int>& seek) {
    try {
        return json::write(defaultBindings(seek));
    } catch (const std::exception&) {
        // An empty object fails bindingsUsable(), so passing this text on to source() ends in the
        // built-in bindings.
        return "{}";
    }
}

bool bindingsUsable(const nlohmann::json& b) {
    if (!b.is_object()) return false;
    for (const char* name : kLists) {
        auto it = b.find(name);
        if (it == b.end() || !it->is_array()) return false;
        // An empty list passes: an action may have no key at all.
        for (const auto& key : *it) {
            if (!key.is_string()) return false;
        }
    }
    auto seek = b.find("seek");
    if (seek == b.end() || !seek->is_object()) return false;
    for (const char* step : kSteps) {
        auto it = seek->find(step);
        // The type test comes first because get<double>() throws on a string. Fractions such as
        // 0.5 pass, 0 and -10 do not, and writing the test as a negated "greater than" also turns
        // NaN away.
        if (it == seek->end() || !it->is_number() || !(it->get<double>() > 0)) return false;
    }
    return true;
}

std::string compactScript(std::string_view script) {
    if (script.find('`') != std::string_view::npos) return std::string(script);
    std::string out;
    out.reserve(script.size());
    std::size_t at = 0;
    while (at < script.size()) {
        std::size_t end = script.find('\n', at);
        // The last line may lack a line break; none is added to it, and moving `at` to the end
        // stops the loop.
        const bool lastLine = end == std::string_view::npos;
        std::string_view line = script.substr(at, lastLine ? std::string_view::npos : end - at);
        at = lastLine ? script.size() : end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        line.remove_prefix(first);
        if (line.starts_with("//")) continue;
        out += line;
        // The line break is kept because JavaScript can end a statement at it. For example, "
        // a;", a blank line, "  // x" and "  b" come out as "a;" and "b" on two lines.
        if (!lastLine) out += '\n';
    }
    return out;
}

const Pieces& pieces() {
    // If a resource is missing the initialiser throws and the static stays unset, so the next call
    // tries again.
    static const Pieces fixed{compactScript(resourceText("opening.js")), compactScript(resourceText("middle.js")),
                              compactScript(resourceText("body.js"))};
    return fixed;
}

std::string source(const nlohmann::json& bindings, bool fullscreenInPlace) {
    std::string text;
    try {
        // Thrown to share the catch below with a failure in json::write, so both take the same
        // fallback.
        if (!bindingsUsable(bindings)) throw std::invalid_argument("incomplete bindings");
        text = json::write(bindings);
    } catch (const std::exception& e) {
        Log::tagged("ORLEN_PAGESCRIPT ", std::string("built-in bindings used: ") + e.what());
        text = json::write(defaultBindings({}));
    }
    const Pieces& p = pieces();
    std::string out;
    // The 5 is room for "false", the longer of the two flag words.
    out.reserve(p.opening.size() + text.size() + p.middle.size() + 5 + p.body.size());
    out += p.opening;
    out += text;
    out += p.middle;
    out += fullscreenInPlace ? "true" : "false";
    out += p.body;
    return out;
}

std::string source(std::string_view bindingsJSON, bool fullscreenInPlace) {
    auto parsed = json::parse(bindingsJSON);
    // Text that does not parse becomes a JSON null, which bindingsUsable() rejects as not an
    // object.
    return source(parsed ? *parsed : nlohmann::json(), fullscreenInPlace);
}

void install(WebKitUserContentManager* manager, const std::string& script) {
    WebKitUserScript* user = webkit_user_script_new(
        script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, user);
    // The manager holds its own reference after add_script, so the one from the constructor is
    // given up here.
    webkit_user_script_unref(user);
    webkit_user_content_manager_register_script_message_handler(
        manager, std::string(kMessageHandler).c_str(), nullptr);
}

}  // namespace orlen::ChannelKeyLayerSource
