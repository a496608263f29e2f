/*
 * Makes the Coming Soon section on demand: the model, its services and the detail presenter are
 * made at first need and then shared by each screen asked for. The screen, the press plan and the
 * off-screen render all go through make() first, because they dereference the model. The sleep and
 * time zone watches tell that model when the day may have changed, and the render gets its widget
 * from screen() too. The destructor lets go of the render, the plan, the watches and the presenter
 * before the model they refer to.
 */
#include "App/ComingSoonBinding.hpp"
#include "Core/CompilerAlarms.hpp"

#include <giomm/appinfo.h>

#include "App/UpNextBinding.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "ComingSoonScreen/CSDetailPresenter.hpp"
#include "ComingSoonScreen/CSLayoutRows.hpp"
#include "ComingSoonScreen/CSPressPlan.hpp"
#include "ComingSoonScreen/CSXTestClicker.hpp"
#include "ComingSoonScreen/ComingSoonScreen.hpp"
#include "MainWindow/ComingSoonRender.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "I18n/ZoneCalendar.hpp"
#include "Platform/Log.hpp"
#include "Platform/SystemSleep.hpp"
#include "Platform/TimeZoneWatch.hpp"
#include "Platform/Timeline.hpp"
#include "UpNextVerify/UpNextVerify.hpp"
#include "MediaMetadata/MediaMetadataSettings.hpp"

namespace orlen {

namespace {
// launch_default_for_uri reports failure by throwing; the error ends here as a log line, so a
// click that opens nothing does not throw into the caller.
void openInBrowser(const std::string& address) {
    try {
        Gio::AppInfo::launch_default_for_uri(address);
    } catch (const Glib::Error& e) {
        Log::line("Coming Soon: the browser did not open (" + std::string(e.what()) + ")");
    }
}
}  // namespace

// Lets a plain function serve as the render's host; the function must not be empty, since quit()
// calls it unchecked.
class ComingSoonBinding::RenderQuit final : public ComingSoonRender::Host {
public:
    explicit RenderQuit(std::function<void(int)> quit) : quit_(std::move(quit)) {}
    void quit(int status) override { quit_(status); }

private:
    std::function<void(int)> quit_;
};

// Makes the press plan when the section first asks for it, over the model
// made by then, the application's windows and the XTEST pointer.
class ComingSoonBinding::PressStarter final : public CSPress::Plan {
public:
    // Runs inside the binding's own constructor, so it may only keep the reference; the binding's
    // members are first used in start().
    explicit PressStarter(ComingSoonBinding& binding) : binding_(binding) {}
    void start(ChannelState& state) override {
        binding_.make();
        // The plan is made once, and each later start runs the same one with the state it is
        // given. It takes the clicker too, which is declared above it and so outlives it.
        if (!plan_)
            plan_ = std::make_unique<CSPressPlan>(CSPressPlan::Parts{
                *binding_.model_, binding_.press_, binding_.upNext_.store(), binding_.upNext_.ledger(),
                binding_.windows_, clicker_, UpNextVerify::read(binding_.environment_).fixtures});
        plan_->start(state);
    }

private:
    ComingSoonBinding& binding_;
    CSXTestClicker clicker_;
    std::unique_ptr<CSPressPlan> plan_;
};

ComingSoonBinding::ComingSoonBinding(UpNextBinding& upNext, MeshRoutes& routes, Defaults& defaults,
                                     const EnvMap& environment, qx::QXPopupPresenter& popups,
                                     NotificationCenter& notices, SettingsOpener& settings,
                                     CSPressPlan::Windows& windows)
    : upNext_(upNext),
      routes_(routes),
      defaults_(defaults),
      environment_(environment),
      windows_(windows),
      verify_(ComingSoonVerify::read(environment)),
      trace_(verify_.verifying, Clock::system()),
      popups_(popups),
      notices_(notices),
      settings_(settings),
      starter_(std::make_unique<PressStarter>(*this)),
      press_(verify_.press, starter_.get()) {
    // A verifying run gives the model a settings store of its own, a file in the same folder as
    // the real one. The channel lookup, the search sites and the sources are still read from the
    // real settings.
    if (verify_.verifying)
        suite_ = std::make_unique<Defaults>(ComingSoonVerify::suite, defaults.file().parent_path(), Defaults::Mode::File);
}

ComingSoonBinding::~ComingSoonBinding() {
    // The order matters: the render and the press plan were built over the model, and the two
    // watches hold a bare pointer to it in their callbacks, so the model goes last.
    render_.reset();
    starter_.reset();
    zone_.reset();
    sleep_.reset();
    sheets_.reset();
    model_.reset();
}

void ComingSoonBinding::make() {
    // Later calls return here, so callers may ask freely and the model keeps its address for the
    // pointers taken below.
    if (model_) return;
    std::string locale = unicode::ZoneCalendar::icuLocale("");
    // The first variable that is set and not empty wins. With LC_ALL empty, LC_COLLATE=pl_PL.UTF-8
    // and LANG=en_US.UTF-8, the loop passes LC_ALL, takes pl_PL.UTF-8 and never reads LANG. With
    // none of them set, the locale made from the empty name stays.
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        auto it = environment_.find(name);
        if (it != environment_.end() && !it->second.empty()) {
            locale = unicode::ZoneCalendar::icuLocale(it->second);
            break;
        }
    }
    model_ = std::make_unique<ComingSoonModel>(ComingSoonModel::Services{
        upNext_.store(),
        upNext_.arrivals(),
        upNext_.ledger(),
        routes_,
        Timeline::system(),
        suite_ ? *suite_ : defaults_,
        [&defaults = defaults_](const std::string& id) { return ChannelCatalog::channel(id, defaults); },
        ChannelSearch::configuredSites(defaults_),
        ComingSoonModel::hostCalendar,
        ComingSoonSources::configured(defaults_, locale),
        trace_,
        verify_.forcedLayout,
        openInBrowser,
    });
    sleep_ = std::make_unique<SystemSleep>(std::string{}, [model = model_.get()](bool goingToSleep) {
        // The callback comes for both directions; only on waking can the date have moved on
        // unnoticed.
        if (!goingToSleep) model->dayMayHaveChanged();
    });
    zone_ = std::make_unique<TimeZoneWatch>(std::string{}, [model = model_.get()] { model->dayMayHaveChanged(); });
    // Without the system bus the midnight and 600 s rebuilds still keep the
    // day right, only later after a wake or a zone change.
    if (!sleep_->error().empty()) Log::line("Coming Soon: waking is not heard (" + sleep_->error() + ")");
    if (!zone_->error().empty()) Log::line("Coming Soon: time zone changes are not heard (" + zone_->error() + ")");
}

ComingSoonScreen* ComingSoonBinding::screen(ChannelState& state, const Palette& palette, ArtworkLoader* artwork) {
    make();
    // Only the first call fills the services, so the artwork loader given then serves the later
    // screens as well, whatever they pass.
    if (!services_) {
        services_ = std::make_unique<CSServices>(CSServices{*model_, upNext_.store(), upNext_.arrivals(), press_,
                                                            popups_, notices_});
        services_->artwork = artwork;
        services_->settings = &settings_;
        services_->imageServer =
            ServiceBase::configured(defaults_, MediaMetadataSettings::tmdbImageBase, TMDB::defaultImageBase);
        services_->channelOf = [&defaults = defaults_](const std::string& id) {
            return ChannelCatalog::channel(id, defaults);
        };
        services_->open = [](const std::string& address) {
            // An address the model does not accept as browsable is dropped without a word, and no
            // browser is started.
            if (ComingSoonModel::browsable(address)) openInBrowser(address);
        };
        // Only the link hosts and the credit address are taken from this reading, so it is made
        // with no locale; the model's own sources were read with the one found in make().
        const auto sources = ComingSoonSources::configured(defaults_, "");
        services_->linkHosts = sources.linkHosts;
        services_->arrivalsCreditURL = sources.arrivalsCreditURL;
        sheets_ = std::make_unique<CSDetailPresenter>(*model_);
    }
    ComingSoonSection::Views views;
    views.layout = CSLayoutRows::make();
    // The view keeps a bare pointer to the presenter, which lives as long as the binding does, so
    // a screen must not present a detail after that.
    views.detail = [presenter = sheets_.get()](const ComingSoonModel::Detail& detail, const CSContext& context,
                                            Gtk::Widget& over) { presenter->present(detail, context, over); };
    // Each call gives a new managed widget, which its parent container will own.
    return Gtk::make_managed<ComingSoonScreen>(*services_, state, palette, std::move(views));
// g++ 12 misreads the standard library's inlined string copies above as
// writing past their buffers, and reports it where the temporaries go, at
// the function's end (a known false alarm of its bounds checks; the code is
// sound).
ORLEN_STRING_COPY_ALARMS_OFF
}
ORLEN_STRING_COPY_ALARMS_ON

ComingSoonRender* ComingSoonBinding::render(std::function<void(int status)> quit, ArtworkLoader* artwork) {
    auto ask = ComingSoonRenderVerify::read(environment_);
    if (!ask) return nullptr;  // no render: the model comes at its usual turn
    // Made once: a second call returns the same render, and its `quit` and `artwork` are not used.
    if (!render_) {
        make();
        // Comes before the render, which takes a reference to it.
        renderQuit_ = std::make_unique<RenderQuit>(std::move(quit));
        render_ = std::make_unique<ComingSoonRender>(
            ComingSoonRender::Parts{*model_,
                                    [this, artwork](ChannelState& state, const Palette& palette) -> Gtk::Widget* {
                                        return screen(state, palette, artwork);
                                    },
                                    defaults_, *renderQuit_, [](const std::string& line) { Log::line(line); }},
            std::move(ask));
    }
    // The binding keeps ownership; the pointer holds until the binding is destroyed.
    return render_.get();
}

}  // namespace orlen
