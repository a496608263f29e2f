#pragma once
// What the views show instead of the user's own data while an off-screen
// review render runs: anonymous sample folders, a sample computer's address,
// the signed-in look asked for, and the provider key state the settings render
// seeded. The root makes one from the render switches and the render's verify
// suite; the views that show something private or changing are handed it and
// ask it. Main thread only.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "MediaMetadata/ProviderKeyState.hpp"
#include "Settings/SettingsRun.hpp"

namespace orlen {

class Defaults;

class RenderSample {
public:
    static constexpr const char* sampleHost = "sample-computer.local";
    static constexpr int samplePort = 50000;
    // The folders the Dropbox source lists during the settings render.
    static constexpr std::array<const char*, 2> dropboxFolders{"Sample folder 1", "Sample folder 2"};

    // `suite`: the settings render's verify suite (a store in memory),
    // which the render seeds in place; its value is asked at each question,
    // never kept. It outlives this object.
    RenderSample(const SettingsRun& run, const Defaults& suite);

    // The settings render runs.
    bool on() const { return on_; }
    // Any off-screen render runs (settings, sidebar, home or Coming Soon).
    bool anyRender() const { return anyRender_; }
    // While the settings render captures a tab's loading state.
    bool loadingPhase() const { return loadingPhase_; }
    void setLoadingPhase(bool capturing) { loadingPhase_ = capturing; }

    // None outside the renders; in one, whether it wants the signed-in look.
    std::optional<bool> accountSignedIn() const;
    // None unless the settings render runs; then the state seeded as text
    // under RenderSampleSettings::providerKeyState (exact case), none when absent or unknown.
    std::optional<ProviderKeyState> providerKeyState() const;
    // During the settings render, outside its loading phase: whether the
    // suite holds RenderSampleSettings::remoteFailure as true (the Remote pane then shows a
    // failed start); false otherwise.
    bool remoteFailure() const;
    // The Watching pane's sentence for the seeded state; none for works,
    // missing, no state, and outside the settings render.
    std::optional<std::string> watchingProblem() const;

    // During the settings render: "Sample folder <n>", n the 1-based place of
    // the first root equal to `path`, 1 when none is; else `path` unchanged.
    std::string folder(const std::string& path, const std::vector<std::string>& roots) const;
    std::optional<std::string> folder(const std::optional<std::string>& path,
                                      const std::vector<std::string>& roots) const;
    std::string folder(const char* path, const std::vector<std::string>& roots) const {
        return folder(std::string(path), roots);
    }
    // During the settings render: the URL with the sample host and port (its
    // scheme, user, path, query and fragment kept); a text that does not parse
    // as a URL with a place for a host, or any text outside the render, comes
    // back unchanged.
    std::string link(const std::string& url) const;

private:
    bool on_;
    bool anyRender_;
    bool account_;
    bool loadingPhase_ = false;
    const Defaults& suite_;
};

}  // namespace orlen
