/*
 * Supplies the JavaScript run in a page: the compiled-in scripts are loaded together at the first
 * `text` call and kept, and `focusFor`, `boxesFor` and `withPoint` fill in their ORLEN_ marks.
 * `seek` builds its short call directly. Only numbers and fixed words are put in, so no quoting is
 * needed.
 */
#include "RemoteHost/RemoteNavScripts.hpp"

#include <cmath>
#include <charconv>
#include <map>

#include <gio/gio.h>

#include "Platform/ResourceText.hpp"

extern "C" GResource* orlen_remote_nav_get_resource(void);
extern "C" void orlen_remote_nav_register_resource(void);

namespace orlen::RemoteNavScripts {

namespace {
std::string replaced(std::string text, const std::string& mark, const std::string& value) {
    // The search goes on behind the inserted value, so a value that contained the mark could not
    // loop.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

std::string number(double v) {
    // An infinity or NaN would be written as "inf" or "nan", which are not JavaScript numbers.
    if (!std::isfinite(v)) v = 0;
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
}  // namespace

namespace {
// Every script, read once: the compiled-in resource never changes.
std::map<std::string, std::string> readAll() {
    orlen_remote_nav_register_resource();
    return ResourceText::read(orlen_remote_nav_get_resource(), "/com/marivone/orlen/remote-nav/",
                              {collect, focus, boxes, menuTarget, back, clearTrigger, hideRing, untrustedClick,
                               untrustedHover});
}
}  // namespace

const std::string& text(const std::string& name) {
    static const std::map<std::string, std::string> scripts = readAll();
    // An unknown name answers this lasting empty string, so the returned reference stays valid.
    static const std::string none;
    auto found = scripts.find(name);
    return found != scripts.end() ? found->second : none;
}

std::string focusFor(long long id) { return replaced(text(focus), "ORLEN_ID", std::to_string(id)); }

std::string boxesFor(long long id, bool withHitTest) {
    return replaced(replaced(text(boxes), "ORLEN_ID", std::to_string(id)), "ORLEN_HIT_TEST",
                    withHitTest ? "true" : "false");
}

std::string withPoint(const std::string& name, double x, double y) {
    return replaced(replaced(text(name), "ORLEN_X", number(x)), "ORLEN_Y", number(y));
}

std::string seek(long long seconds, bool rightward) {
    // -10 with `rightward` false calls `__orlenAct('seek', -10)`; a page without that function
    // gets ArrowLeft through `__orlenKey`, without the seconds, and one with neither does nothing.
    return "window.__orlenAct ? window.__orlenAct('seek', " + std::to_string(seconds) +
           ") : (window.__orlenKey && window.__orlenKey('" + (rightward ? "ArrowRight" : "ArrowLeft") + "', {}))";
}

}  // namespace orlen::RemoteNavScripts
