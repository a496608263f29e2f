/*
 * Answers the views' questions with sample values during a render, and with the caller's own value
 * or nothing otherwise. Most answers depend on the settings render's switch; the account look
 * depends on the wider switch for any render. Seeded values are read from the suite at each call,
 * so a change in the suite shows in the next answer.
 */
#include "Settings/RenderSample.hpp"

#include <memory>

#include <glib.h>

#include "Platform/Defaults.hpp"
#include "Settings/RenderSampleSettings.hpp"

namespace orlen {

namespace {

struct UriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriHandle = std::unique_ptr<GUri, UriUnref>;

struct GFreeText {
    void operator()(char* text) const { g_free(text); }
};

}  // namespace

RenderSample::RenderSample(const SettingsRun& run, const Defaults& suite)
    : on_(run.settingsRender), anyRender_(run.anyRender), account_(run.accountSignedIn), suite_(suite) {}

std::optional<bool> RenderSample::accountSignedIn() const {
    if (!anyRender_) return std::nullopt;
    return account_;
}

std::optional<ProviderKeyState> RenderSample::providerKeyState() const {
    if (!on_) return std::nullopt;
    const auto raw = RenderSampleSettings::providerKeyState.stored(suite_);
    if (!raw) return std::nullopt;
    // A stored text can still give none here, when it names no known state.
    return orlen::providerKeyState(*raw);
}

bool RenderSample::remoteFailure() const {
    return on_ && !loadingPhase_ && RenderSampleSettings::remoteFailure.read(suite_);
}

std::optional<std::string> RenderSample::watchingProblem() const {
    const auto state = providerKeyState();
    if (!state) return std::nullopt;
    return ProviderKeyCopy::watching(*state);
}

std::string RenderSample::folder(const std::string& path, const std::vector<std::string>& roots) const {
    if (!on_) return path;
    // An unlisted path also becomes folder 1, so the real path is not shown. With roots /a and /b,
    // /b gives "Sample folder 2" and /c gives "Sample folder 1".
    std::size_t place = 1;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (roots[i] == path) {
            place = i + 1;
            break;
        }
    }
    return "Sample folder " + std::to_string(place);
}

std::optional<std::string> RenderSample::folder(const std::optional<std::string>& path,
                                                const std::vector<std::string>& roots) const {
    if (!path) return std::nullopt;
    return folder(*path, roots);
}

std::string RenderSample::link(const std::string& url) const {
    if (!on_) return url;
    // Kept as written: nothing is decoded and encoded again on the way.
    UriHandle parsed(g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!parsed) return url;
    // A host goes before a path only when the path is empty or absolute
    // ("mailto:a@b" has no place for one).
    const char* path = g_uri_get_path(parsed.get());
    if (path && *path && *path != '/') return url;
    // Only host and port are replaced: port 8080 becomes 50000, and a URL without a port gains
    // one. The encoded flag matches the parse, so escapes such as %20 pass through as they are.
    UriHandle sample(g_uri_build(G_URI_FLAGS_ENCODED, g_uri_get_scheme(parsed.get()), g_uri_get_userinfo(parsed.get()),
                                 sampleHost, samplePort, path ? path : "", g_uri_get_query(parsed.get()),
                                 g_uri_get_fragment(parsed.get())));
    // GLib allocates this string, so it has to be released with g_free.
    std::unique_ptr<char, GFreeText> text(g_uri_to_string(sample.get()));
    return text ? std::string(text.get()) : url;
}

}  // namespace orlen
