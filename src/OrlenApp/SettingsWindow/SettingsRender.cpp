/*
 * Runs the render as a flat list of steps on the main loop. startIfAsked prepares the suite and
 * the sample library and posts advance, which works through the steps until show has a view on
 * screen and sets a timer. When it fires, capture writes the picture, takes the view down and
 * calls advance again; after the last step finish writes the results and quits. One window and one
 * appearance exist at a time, and the next step index carries the progress across the waits.
 */
#include "SettingsWindow/SettingsRender.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <gdk/gdk.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "MediaShell/Palette.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Settings/RenderSample.hpp"
#include "SettingsWindow/SettingsCrop.hpp"
#include "SettingsWindow/SettingsRenderHost.hpp"
#include "SettingsWindow/SettingsSampleMesh.hpp"
#include "SettingsWindow/SettingsSeed.hpp"
#include "SettingsWindow/SettingsSidebarShell.hpp"
#include "SettingsWindow/SettingsVariants.hpp"

namespace orlen {

namespace {

bool isLoadingTab(const std::string& tab) {
    const auto& tabs = SettingsRender::loadingTabs;
    return std::find(tabs.begin(), tabs.end(), tab) != tabs.end();
}

// The window's ground under every edge of the view, in the look's colours.
Gtk::Widget* onGround(Gtk::Widget& view, bool dark) {
    auto* ground = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto css = Gtk::CssProvider::create();
    css->load_from_data("box { background-color: " + Palette::forScheme(dark).background.cssHex() + "; }");
    // GTK deprecates style contexts for single widgets, but this keeps the colour on this one box
    // instead of the whole display.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    ground->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
    ground->append(view);
    return ground;
}

struct TextureUnref {
    void operator()(GdkTexture* texture) const { g_object_unref(texture); }
};

}  // namespace

SettingsRender::SettingsRender(Parts parts, std::optional<SettingsRenderRequest> request)
    : parts_(parts), request_(std::move(request)) {}

SettingsRender::~SettingsRender() {
    // The timer's callback uses this object, so it goes first; the window's view was built on the
    // appearance, so the window goes before it.
    timer_.cancel();
    window_.reset();
    appearance_.reset();
}

// For variant "v", tab "folders", loading, look "dark" and seed 1 this gives
// "settings-v-folders-loading-dark-seed1.png". The optional parts keep pictures of one run from
// overwriting each other.
std::string SettingsRender::fileName(const std::string& variant, const std::string& tab, bool loading,
                                     const std::string& look, std::optional<std::size_t> seed) {
    return "settings-" + variant + "-" + tab + (loading ? "-loading" : "") + "-" + look +
           (seed ? "-seed" + std::to_string(*seed) : "") + ".png";
}

void SettingsRender::startIfAsked() {
    if (!request_ || started_) return;
    started_ = true;
    // A failure here does not stop the run; the later writes report it picture by picture.
    std::error_code ignored;
    std::filesystem::create_directories(request_->dir, ignored);
    parts_.suite.removePersistentDomain(parts_.suite.domain());
    mesh_ = std::make_unique<SettingsSampleMesh>(
        parts_.suite, std::vector<std::string>(sampleFolders.begin(), sampleFolders.end()));
    steps_ = plan();
    MainQueue::post([this] { advance(); });
}

// One seed, one look and the tab "folders" give four steps: seed, loading phase, ordinary phase,
// tab end. The tab "usage" gives three, having no loading phase.
std::vector<SettingsRender::Step> SettingsRender::plan() const {
    const auto& r = *request_;
    // Without seeds there is still one round, whose seed step just empties the suite.
    const std::size_t seeds = r.seeds ? r.seeds->size() : 1;
    const bool shell = SettingsVariants::isShell(r.variant);
    const bool compact = SettingsVariants::density(r.variant).has_value();
    std::vector<Step> steps;
    for (std::size_t i = 0; i < seeds; ++i) {
        steps.push_back({Step::Kind::seed, i});
        for (const auto& look : r.looks) {
            for (const auto& tab : r.tabs) {
                const bool known = std::find(allTabs.begin(), allTabs.end(), tab) != allTabs.end();
                // A whole-window variant accepts any tab id; a pane variant needs a density and a
                // known tab.
                if (!shell && !(compact && known)) {
                    steps.push_back({Step::Kind::fail, i, look, tab, "FAIL " + r.variant + " " + tab + ": no such variant or tab"});
                    continue;
                }
                if (isLoadingTab(tab)) steps.push_back({Step::Kind::phase, i, look, tab, {}, true});
                steps.push_back({Step::Kind::phase, i, look, tab, {}, false});
                steps.push_back({Step::Kind::tabEnd, i, look, tab});
            }
        }
    }
    return steps;
}

void SettingsRender::advance() {
    while (next_ < steps_.size()) {
        // The index moves on before the step runs, so the call from capture resumes at the
        // following step. The reference holds because the list is not changed after planning.
        const Step& step = steps_[next_++];
        switch (step.kind) {
        case Step::Kind::seed: startSeed(step.seed); break;
        case Step::Kind::fail: lines_.push_back(step.line); break;
        case Step::Kind::tabEnd: parts_.sample.setLoadingPhase(false); break;
        case Step::Kind::phase:
            if (show(step)) return;  // the capture goes on after the wait
            break;
        }
    }
    finish();
}

void SettingsRender::startSeed(std::size_t index) {
    // Every seed starts from an empty suite.
    parts_.suite.removePersistentDomain(parts_.suite.domain());
    if (!request_->seeds) return;
    const std::string& text = (*request_->seeds)[index];
    const auto seed = SettingsSeed::read(text);
    // Unreadable pieces are reported, yet the seed is still applied and its pictures are drawn.
    for (const auto& piece : seed.unreadable)
        lines_.push_back("FAIL seed" + std::to_string(index) + ": cannot read " + piece);
    seed.apply(parts_.suite);
    lines_.push_back("seed" + std::to_string(index) + " " + (text.empty() ? "(every key absent)" : text));
}

// Needs the appearance to exist already, since the context refers to it. A whole window fills the
// height given; a lone pane keeps to the top, so the ground below it can be cropped away. Null
// means the variant or tab makes no view.
Gtk::Widget* SettingsRender::makeView(const std::string& tab) {
    SettingsContext context{*appearance_, parts_.suite, parts_.popups};
    const auto& variant = request_->variant;
    if (SettingsVariants::isShell(variant)) {
        auto* shell = Gtk::make_managed<SettingsSidebarShell>(
            SettingsSidebarShell::Parts{context, parts_.panes, searchKey_, requests_, mesh_->mesh()}, tab);
        shell->set_valign(Gtk::Align::FILL);
        shell->set_vexpand(true);
        shell_ = shell;
        return shell;
    }
    auto density = SettingsVariants::density(variant);
    if (!density) return nullptr;
    Gtk::Widget* pane = SettingsVariants::compact(parts_.panes, tab, context.in(*density), mesh_->mesh());
    if (pane) pane->set_valign(Gtk::Align::START);
    return pane;
}

bool SettingsRender::show(const Step& step) {
    // The phase is set before the view is made, so the view is built in the state to be drawn.
    parts_.sample.setLoadingPhase(step.loading);
    parts_.host.renderSamplePhase(step.loading);
    const bool dark = step.look == "dark";
    appearance_ = std::make_unique<FakeAppearance>(AppearanceTraits{dark ? ColorScheme::dark : ColorScheme::light});
    // Only makeView sets this again, and only for a whole window; capture tells the two cases
    // apart by it.
    shell_ = nullptr;
    Gtk::Widget* view = makeView(step.tab);
    if (!view) {
        appearance_.reset();
        lines_.push_back("FAIL " + request_->variant + " " + step.tab + ": no such variant or tab");
        // False tells advance to go straight on, as no timer was set.
        return false;
    }
    view->set_hexpand(true);
    window_ = std::make_unique<SettingsRenderHost>(*onGround(*view, dark), int(request_->width), renderHeight, dark);
    // With a settle time of 0.5 the first picture waits 4.5 seconds and later ones 0.5; a negative
    // sum becomes 0.
    const double wait = request_->settle + (first_ ? firstWait : 0);
    first_ = false;
    // The step is captured by value, so the callback does not depend on the caller's reference.
    timer_ = MainQueue::afterCommon(std::max(wait, 0.0), [this, step] { capture(step); });
    return true;
}

double SettingsRender::paneX(SettingsSidebarShell& shell) {
    double x = 0, y = 0;
    // A column laid out at 260 answers 260, one at 200 answers 241, and a failed translation also
    // answers 241.
    if (shell.navigation().translate_coordinates(shell, 0, 0, x, y)) return std::max(paneOffset, x);
    return paneOffset;
}

void SettingsRender::capture(const Step& step) {
    const auto& r = *request_;
    // Without seeds the file name carries no seed suffix, although the step's index is 0.
    const std::optional<std::size_t> seed = r.seeds ? std::optional(step.seed) : std::nullopt;
    const std::string path = r.dir + "/" + fileName(r.variant, step.tab, step.loading, step.look, seed);
    window_->layout();
    // The pointer owns the texture's reference and gives it up once; a null texture becomes a "no
    // bitmap" result line.
    std::unique_ptr<GdkTexture, TextureUnref> texture(window_->capture(scale));
    std::optional<double> floor;
    double paneX = 0;
    if (shell_) {
        floor = parts_.windowFloor;
        // The shell stands at the picture's left edge.
        paneX = SettingsRender::paneX(*shell_);
    }
    lines_.push_back(SettingsCrop::write(texture.get(), r.width, path, step.tab, step.look, floor, paneX));
    texture.reset();
    // The shell pointer is cleared before the window that holds the shell goes, and the appearance
    // outlives both.
    shell_ = nullptr;
    window_.reset();
    appearance_.reset();
    advance();
}

void SettingsRender::finish() {
    parts_.suite.removePersistentDomain(parts_.suite.domain());
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // Added before the text is joined, so it closes both the file and the log.
    lines_.push_back("done " + std::to_string(now.count()));
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    // A folder that cannot be written to loses the file, not the log lines.
    (void)AtomicFile::write(std::filesystem::path(request_->dir) / "done.txt", text);
    for (const auto& line : lines_) Log::line(logPrefix + line);
    // Comes last, once the results are written and logged.
    parts_.host.quit();
}

}  // namespace orlen
