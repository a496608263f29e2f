#pragma once
// The Coming Soon model in the application: made by the root on the main
// loop's turn after the Up Next store (which asks for it), over that store,
// the film arrivals, the watch ledger and the library servers' routes. While
// a verification run drives the screen its layout choice goes to a
// preference suite of its own and its actions to the trace file. The model
// rebuilds when logind says the computer woke and when timedated's time zone
// changes, besides its own timers. The binding also makes the screen (the
// channels surface's Coming Soon page, over the shared model, the popups'
// presenter, the notices, the Settings opener and the posters' loader) and
// the off-screen render, and the press self-test over the screen's press
// table when it is switched on.
#include <functional>
#include <memory>

#include "ComingSoonScreen/CSContext.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSPressPlan.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"
#include "ComingSoonScreen/ComingSoonTrace.hpp"
#include "ComingSoonScreenVerify/ComingSoonVerify.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

class ArtworkLoader;
class CSDetailPresenter;
class ComingSoonRender;
class ComingSoonScreen;
class NotificationCenter;
class SettingsOpener;
class SystemSleep;
class TimeZoneWatch;
class UpNextBinding;

class ComingSoonBinding {
public:
    // `windows` lists the application's windows for the press plan.
    ComingSoonBinding(UpNextBinding& upNext, MeshRoutes& routes, Defaults& defaults, const EnvMap& environment,
                      qx::QXPopupPresenter& popups, NotificationCenter& notices, SettingsOpener& settings,
                      CSPressPlan::Windows& windows);
    ~ComingSoonBinding();
    ComingSoonBinding(const ComingSoonBinding&) = delete;
    ComingSoonBinding& operator=(const ComingSoonBinding&) = delete;

    // Makes the model (once; later calls do nothing).
    void make();
    // None until make().
    ComingSoonModel* model() { return model_.get(); }

    // A new Coming Soon page (the model made first when it is not yet).
    ComingSoonScreen* screen(ChannelState& state, const Palette& palette, ArtworkLoader* artwork);
    // The off-screen render over new screens, when the environment asks for
    // one (else none); `quit` ends the application with a status.
    ComingSoonRender* render(std::function<void(int status)> quit, ArtworkLoader* artwork);
    CSPress& press() { return press_; }

private:
    UpNextBinding& upNext_;
    MeshRoutes& routes_;
    Defaults& defaults_;
    const EnvMap& environment_;
    CSPressPlan::Windows& windows_;
    ComingSoonVerify verify_;
    std::unique_ptr<Defaults> suite_;
    ComingSoonTrace trace_;
    std::unique_ptr<ComingSoonModel> model_;
    qx::QXPopupPresenter& popups_;
    NotificationCenter& notices_;
    SettingsOpener& settings_;
    class PressStarter;
    std::unique_ptr<PressStarter> starter_;
    CSPress press_;
    std::unique_ptr<CSServices> services_;
    std::unique_ptr<CSDetailPresenter> sheets_;
    class RenderQuit;
    std::unique_ptr<RenderQuit> renderQuit_;
    std::unique_ptr<ComingSoonRender> render_;
    std::unique_ptr<SystemSleep> sleep_;
    std::unique_ptr<TimeZoneWatch> zone_;
};

}  // namespace orlen
