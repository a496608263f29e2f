#pragma once
// The off-screen render of the Settings panes for review: asked for by the
// launch with an output folder, it draws every section asked in every look
// (and every seed of settings), one after the other, each in an off-screen
// window of its own, writes one PNG and one result line per picture, then
// "done.txt" in the folder, and quits the application. The panes read and
// write the render's verify suite (a store in memory, emptied per seed)
// instead of the user's preferences, and the sample folders of a household
// library coordinator of its own that is never started. Every wait is a
// main-loop timer: the application keeps running meanwhile. Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/MainQueue.hpp"
#include "Settings/SettingsRequest.hpp"
#include "SettingsWindow/SettingsRenderRequest.hpp"
#include "SettingsWindow/SettingsSearchKey.hpp"

namespace qx {
class QXPopupPresenter;
}
namespace Gtk {
class Widget;
}

namespace orlen {

class Defaults;
class FakeAppearance;
class RenderSample;
class SettingsPanes;
class SettingsRenderHost;
class SettingsSampleMesh;
class SettingsSidebarShell;

class SettingsRender {
public:
    // What every line of "done.txt" is logged after.
    static constexpr const char* logPrefix = "ORLEN_VERIFY_SETTINGS_RENDER: ";
    static constexpr std::array<const char*, 9> allTabs{"navigation", "appearance", "keyboard", "shows",  "film",
                                                        "folders",    "remote",     "signins",  "usage"};
    // Sections drawn twice: in their loading state, then in their ordinary one.
    static constexpr std::array<const char*, 2> loadingTabs{"folders", "remote"};
    static constexpr std::array<const char*, 2> sampleFolders{"/media/Sample Media/Films",
                                                              "/media/Sample Media/Home Video"};
    static constexpr int renderHeight = 3200;  // points: the tallest pane drawn
    static constexpr double scale = 2;         // pixels per point
    // Where a whole window's pane begins at the least (its sidebar may be laid out wider).
    static constexpr double paneOffset = 241;
    // Where `shell`'s pane column begins as laid out, in points from the
    // shell's left edge: never left of `paneOffset`.
    static double paneX(SettingsSidebarShell& shell);
    static constexpr double firstWait = 4;     // added to the settle time before the first picture

    static constexpr const char* suitePrefix = "com.marivone.orlen.verify-settings.";
    // The verify suite's name for the process `processID`.
    static std::string suiteName(int processID) { return suitePrefix + std::to_string(processID); }

    // What the render asks of the application around it.
    class Host {
    public:
        virtual ~Host() = default;
        // The Dropbox source shows its loading sample state (true) or its listed one.
        virtual void renderSamplePhase(bool loading) = 0;
        // Ends the application through its quit path.
        virtual void quit() = 0;
    };

    struct Parts {
        // The verify suite: in memory, named suiteName. Outlives the render.
        Defaults& suite;
        qx::QXPopupPresenter& popups;
        SettingsPanes& panes;
        // Its loading phase is set for each picture and cleared after each section.
        RenderSample& sample;
        // The Settings window's height: no whole-window picture is shorter.
        double windowFloor;
        Host& host;
    };

    // `request`: the render's switches, none when no render is asked.
    SettingsRender(Parts parts, std::optional<SettingsRenderRequest> request);
    ~SettingsRender();
    SettingsRender(const SettingsRender&) = delete;
    SettingsRender& operator=(const SettingsRender&) = delete;

    bool isAsked() const { return request_.has_value(); }
    // Starts the run when one is asked (once) and returns at once.
    void startIfAsked();
    // The result lines so far.
    const std::vector<std::string>& lines() const { return lines_; }
    // The file name of one picture.
    static std::string fileName(const std::string& variant, const std::string& tab, bool loading,
                                const std::string& look, std::optional<std::size_t> seed);

private:
    struct Step {
        enum class Kind { seed, fail, phase, tabEnd } kind;
        std::size_t seed = 0;
        std::string look{}, tab{}, line{};
        bool loading = false;
    };
    std::vector<Step> plan() const;
    void advance();
    void startSeed(std::size_t index);
    bool show(const Step& step);
    void capture(const Step& step);
    Gtk::Widget* makeView(const std::string& tab);
    void finish();

    Parts parts_;
    std::optional<SettingsRenderRequest> request_;
    // The shell's own search key and section requests, apart from the Settings window's.
    SettingsSearchKey searchKey_;
    SettingsRequest requests_{[] {}};
    std::unique_ptr<SettingsSampleMesh> mesh_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool started_ = false;
    bool first_ = true;
    std::vector<std::string> lines_;
    std::unique_ptr<FakeAppearance> appearance_;
    std::unique_ptr<SettingsRenderHost> window_;
    SettingsSidebarShell* shell_ = nullptr;  // the whole window drawn now, none for a pane alone
    MainQueue::Timer timer_;
};

}  // namespace orlen
