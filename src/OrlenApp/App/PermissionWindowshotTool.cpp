#include "App/PermissionWindowshotTool.hpp"

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>

#include "MainWindow/OffscreenShot.hpp"
#include "MainWindow/OffscreenStage.hpp"
#include "App/OffscreenTools.hpp"
#include "PermissionKit/GrantRoute.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "PermissionKit/QXDragCompanionRules.hpp"
#include "PermissionKit/QXLegacyIdentityRepair.hpp"
#include "PermissionKit/QXWindowshotPlan.hpp"
#include "PermissionKit/QXWizardStyle.hpp"
#include "PermissionKit/QXWizardViewRules.hpp"
#include "Permissions/PermissionToolWizard.hpp"
#include "Permissions/QXDragCompanion.hpp"
#include "Permissions/QXDragHelperCard.hpp"
#include "Permissions/QXPermissionWizardView.hpp"
#include "Permissions/WizardPaint.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/Process.hpp"

namespace orlen {

namespace {

using qx::QXWindowshotPlan;

// Tickers that never tick: a frame shows the state it was given.
struct StillTicker final : qx::QXWaitTicker {
    void start(std::function<void()>) override {}
    void stop() override {}
    bool running() const override { return false; }
};

// The frames have no window to fit.
struct NoFit final : qx::QXWindowFit {
    void fitWindow(bool) override {}
};

// The card never stands in a frame's window: it is drawn on its own.
struct NoCardSlot final : qx::QXGrantCardHost {
    Gtk::Overlay* cardSlot() override { return nullptr; }
};

// The first scrolled window under `widget`, depth first, not looking inside
// one; a plain stack (a scrolled window that never scrolls vertically) is
// none.
Gtk::ScrolledWindow* firstScroller(Gtk::Widget& widget) {
    if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(&widget)) {
        Gtk::PolicyType horizontal, vertical;
        scroller->get_policy(horizontal, vertical);
        return vertical == Gtk::PolicyType::NEVER ? nullptr : scroller;
    }
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = firstScroller(*child)) return found;
    return nullptr;
}

// One off-screen stage kept while the frames ask for the same width, scheme
// and ground: a new stage realizes a window and its renderer, which costs a
// frame more than drawing it. Each frame's tree stands in the stage's holder
// for as long as the frame is taken.
class Stages {
public:
    ~Stages() {
        stage_.reset();
        holder_.reset();
    }
    OffscreenStage& hold(Gtk::Widget& tree, int width, int height, bool dark, std::optional<double> shade) {
        if (!stage_ || width != width_ || dark != dark_ || shade != shade_) {
            stage_.reset();
            holder_ = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
            std::optional<RGB> ground;
            if (shade) ground = RGB::components(*shade, *shade, *shade);
            stage_ = std::make_unique<OffscreenStage>(*holder_, width, height, dark, ground);
            width_ = width;
            dark_ = dark;
            shade_ = shade;
        }
        tree.set_vexpand(true);
        holder_->append(tree);
        stage_->setHeight(height);
        stage_->layout();
        return *stage_;
    }
    void release(Gtk::Widget& tree) {
        if (holder_ && tree.get_parent() == holder_.get()) holder_->remove(tree);
    }

private:
    std::unique_ptr<Gtk::Box> holder_;
    std::unique_ptr<OffscreenStage> stage_;
    int width_ = 0;
    bool dark_ = false;
    std::optional<double> shade_;
};

const char* appearance(bool dark) { return dark ? "dark" : "light"; }

// Writes the frame's PNG: the line for it, and whether it counts.
bool writeFrame(const std::optional<OffscreenShot::Bitmap>& image, const std::filesystem::path& path,
                const std::string& status, std::ostream& out) {
    if (!image) return false;
    const auto png = OffscreenShot::png(*image);
    if (!png) return false;
    AtomicFile::Options options;
    options.createFolders = false;
    options.durable = false;
    if (auto failure = AtomicFile::replace(path, *png, options)) {
        out << "NOT WRITTEN " << path.string() << ": " << failure->text() << "\n";
        return false;
    }
    out << "wrote " << path.string() << (status.empty() ? "" : "  " + status) << "\n";
    out.flush();
    return true;
}

}  // namespace

int PermissionWindowshotTool::run(const std::filesystem::path& folder, EntryServices& services, std::ostream& out,
                                  std::ostream& err) {
    const auto& env = services.environment;
    auto variable = [&](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional(it->second);
    };
    const auto height = QXWindowshotPlan::height(variable(QXWindowshotPlan::heightVariable),
                                                 qx::QXWizardViewRules::contentHeight);
    if (!height) {
        err << QXWindowshotPlan::refusedHeightLine << "\n";
        err.flush();
        return 2;
    }
    PermissionToolWizard tool(services, false, true);
    const auto& wizard = tool.wizard;
    if (!wizard.brand() || wizard.permissions().empty()) {
        err << notConfiguredLine << "\n";
        err.flush();
        return 2;
    }
    // The frames are drawn by cairo from the widgets' render nodes; the
    // stage's window shows nothing.
    if (!gtk_is_initialized()) OffscreenTools::startWithoutOpenGL();
    if (!gtk_is_initialized() && !gtk_init_check()) {
        err << "windowshot: NOT MEASURED (no display to draw on)\n";
        err.flush();
        return 2;
    }
    Gtk::init_gtkmm_internals();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    const auto& permissions = wizard.permissions();
    const auto& brand = *wizard.brand();
    const auto& product = wizard.product();
    Defaults& standard = services.preferences.standardStore();
    const auto style = qx::QXWizardStyles::current(env, standard);
    qx::QXChecklistFit checklistFit;
    if (variable(QXWindowshotPlan::rowGrowthVariable) == std::optional<std::string>("0"))
        checklistFit.growRows = false;

    // The drag helper behind the screens' card: it has no slot to stand in.
    NoCardSlot slot;
    qx::QXPermissionDragHelper helper({.host = slot,
                                       .standard = standard,
                                       .openPane = {},
                                       .pointerRoute = nullptr,
                                       .remoteRoute = nullptr,
                                       .appName = product.name,
                                       .bundleID = tool.identity.bundleID,
                                       .icon = {},
                                       .wizardWindow = {},
                                       .mainWindow = {},
                                       .windowList = {}});
    qx::QXDragCompanion companion(helper, {[] { return false; }, [] { return true; }});
    StillTicker ticker, settingsLoop, screenTicker;
    NoFit fit;

    std::vector<qx::QXWindowShot> shots;
    std::map<std::string, std::string> inSettings;
    if (style == qx::QXWizardStyle::checklist) {
        auto list = QXWindowshotPlan::checklistShots(permissions, {}, [&](const qx::QXPermission& p) {
            const auto pane = qx::QXPermissionProbes::paneFor(p.settingsURL(), true, true);
            return !qx::QXDragCompanionRules::dragCapablePanes().contains(pane) &&
                   pane.find(qx::QXPermissionWizard::switchOnlyPaneID) != std::string::npos;
        });
        shots = std::move(list.shots);
        inSettings = std::move(list.inSettings);
    } else {
        const bool legacy = !product.legacyBundleIdentifiers.empty();
        shots = QXWindowshotPlan::stepperShots(permissions, [&](const qx::QXPermission& p) {
            return legacy && qx::QXLegacyIdentityRepair::tccService(p.settingsURL()).has_value();
        });
    }
    const double checklistHeight =
        style == qx::QXWizardStyle::checklist
            ? qx::QXPermissionWizardView::checklistHeight(product, permissions, {}, checklistFit)
            : *height;

    std::size_t written = 0;
    std::vector<std::string> problems;
    Stages stages;
    for (bool dark : {true, false}) {
        for (const auto& shot : shots) {
            checklistFit.cutRows.clear();
            std::map<std::string, bool> grants;
            for (const auto& p : permissions) grants[p.id()] = shot.granted.contains(p.id());
            qx::PermissionScreen::Services screen{
                .store = tool.store,
                .companion = companion,
                .ticker = screenTicker,
                .route = [](const std::string&) -> qx::GrantRoute* { return nullptr; },
                .openPane = {},
                .freshProcessGrants = {},
                .restartOrPresent = [](const auto&, const auto&) { return false; },
                .relaunchApp = {},
                .icon = {}};
            qx::QXPermissionWizardView::Inputs inputs{.brand = brand,
                                                      .dark = dark,
                                                      .product = product,
                                                      .permissions = permissions,
                                                      .style = style,
                                                      .onClose = [] {},
                                                      .initialStep = shot.step,
                                                      .forcedGrants = grants,
                                                      .forcedInSettings = {},
                                                      .forcedDidAsk = shot.asked,
                                                      .forcedLegacyNotice = shot.legacy};
            if (auto it = inSettings.find(shot.name); it != inSettings.end()) inputs.forcedInSettings = it->second;
            auto view = std::make_unique<qx::QXPermissionWizardView>(
                qx::QXPermissionWizardView::Services{.companion = companion,
                                                     .ticker = ticker,
                                                     .settingsLoop = settingsLoop,
                                                     .fit = fit,
                                                     .checklistFit = checklistFit,
                                                     .screen = std::move(screen),
                                                     .steps = {}},
                std::move(inputs));
            const bool firstScreen = shot.step < 0;
            const bool checklist = style == qx::QXWizardStyle::checklist;
            const int width = static_cast<int>(firstScreen && checklist ? QXWindowshotPlan::checklistWidth
                                                                        : QXWindowshotPlan::stepperWidth);
            const double frameHeight = firstScreen ? checklistHeight : *height;
            // Laid out no lower than the screen's minimum; a lower window
            // shows only its top, as such a window would.
            const auto minimum = qx::QXWizardViewRules::minimumSize(style, shot.step, checklistHeight);
            const int layoutHeight = std::max(static_cast<int>(std::ceil(frameHeight)), minimum.height);
            std::string status = QXWindowshotPlan::startStatus(checklist && firstScreen);
            std::optional<OffscreenShot::Bitmap> image;
            {
                OffscreenStage& stage = stages.hold(*view, width, layoutHeight, dark, std::nullopt);
                view->refresh();
                stage.layout();
                MainQueue::runFor(QXWindowshotPlan::wizardSettleSeconds);
                stage.layout();
                image = stage.capture(0, 0, width, frameHeight, 1);
                const std::string problem = shot.name + "-" + appearance(dark);
                if (auto clipped = QXWindowshotPlan::clipped(*height)) {
                    status = *clipped;
                    problems.push_back(problem);
                } else if (auto* scroller = firstScroller(*view); scroller && scroller->get_child()) {
                    const auto adjustment = scroller->get_vadjustment();
                    const double excess = adjustment->get_upper() - adjustment->get_page_size();
                    status = QXWindowshotPlan::overflow(excess);
                    if (excess > QXWindowshotPlan::tolerance) problems.push_back(problem);
                }
                if (checklist && firstScreen && !checklistFit.cutRows.empty()) {
                    status = QXWindowshotPlan::rowsCut(checklistFit.cutRows);
                    if (std::find(problems.begin(), problems.end(), problem) == problems.end())
                        problems.push_back(problem);
                }
                stages.release(*view);
            }
            const auto path = folder / ("window-" + shot.name + "-" + appearance(dark) + ".png");
            if (writeFrame(image, path, status, out)) ++written;
        }
    }

    // The card's pane: the longest title the permissions' cards stand for.
    std::string paneTitle;
    for (const auto& p : permissions) {
        const auto pane = qx::QXDragPanes::fromSettingsURL(
            qx::QXPermissionProbes::paneFor(p.settingsURL(), qx::QXPermissionProbes::listenEventDenied(), true));
        const std::string title = pane ? std::string(qx::QXDragPanes::title(*pane)) : p.title();
        if (title.size() > paneTitle.size()) paneTitle = title;
    }
    if (paneTitle.empty()) paneTitle = "Accessibility";
    qx::GrantRoute route(qx::GrantRoute::Family::pointer(),
                         {"/usr/bin/pkexec", PermissionToolWizard::accessHelperOf(tool.identity)},
                         [] { return false; }, {});
    const std::string command = route.manualCommand(qx::GrantRoute::Verb::install);
    struct CardMode {
        const char* name;
        qx::QXDragMode mode;
        bool granted;
    };
    constexpr CardMode modes[] = {
        {"add", qx::QXDragMode::add, false},
        {"not-in-list", qx::QXDragMode::notInList, false},
        {"granted", qx::QXDragMode::add, true},
    };
    for (bool dark : {true, false}) {
        for (const auto& m : modes) {
            qx::QXDragHelperModel model({.appName = product.name,
                                         .paneTitle = paneTitle,
                                         .mode = m.mode,
                                         .command = command,
                                         .icon = {},
                                         .accent =
                                             [brand](bool d) {
                                                 const qx::QXResolvedBrand resolved(brand, d);
                                                 return qx::kitColor(resolved.accentText);
                                             },
                                         .skin = qx::QXDragSkin::standardSkin()});
            model.granted.set(m.granted);
            auto frame = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
            auto* card = Gtk::make_managed<qx::QXDragHelperCard>(model, [] {});
            card->set_size_request(qx::QXDragHelperCard::width, qx::QXDragHelperCard::height);
            card->set_halign(Gtk::Align::CENTER);
            card->set_valign(Gtk::Align::CENTER);
            card->set_vexpand(true);
            frame->set_margin(20);
            // The card follows the colour scheme of the tree it stands in.
            qx::QXEnvironment::setColorScheme(*frame, dark ? orlen::ColorScheme::dark : orlen::ColorScheme::light);
            frame->append(*card);
            const double shade = dark ? 0.25 : 0.86;
            std::optional<OffscreenShot::Bitmap> image;
            {
                OffscreenStage& stage = stages.hold(*frame, 600, 172, dark, shade);
                card->refresh();
                stage.layout();
                MainQueue::runFor(QXWindowshotPlan::cardSettleSeconds);
                stage.layout();
                image = stage.capture(1);
                stages.release(*frame);
            }
            const auto path = folder / (std::string("companion-") + m.name + "-" + appearance(dark) + ".png");
            if (writeFrame(image, path, "", out)) ++written;
        }
    }

    const std::size_t expected = 2 * shots.size() + QXWindowshotPlan::cardFrames;
    for (const auto& line : QXWindowshotPlan::summary(written, expected, *height, problems)) out << line << "\n";
    out.flush();
    return written == expected && problems.empty() ? 0 : 1;
}

}  // namespace orlen
