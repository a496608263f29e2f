/*
 * Draws the clamshell view through SchemeShot, which calls back for a new view with the appearance
 * to draw it in.
 */
#include "TelevisionSnapshot/ClamshellWizardShot.hpp"

#include "OrlenApp/SiriRemote/RemoteLook.hpp"
#include "Television/ClamshellWizardView.hpp"

namespace orlen {

int ClamshellWizardShot::snapshot(const std::filesystem::path& folder, int floorPercent,
                                  std::shared_ptr<Timeline> time, const ShotWriter& write) {
    using View = ClamshellWizardView;
    View::Options options;
    // With scrolling off, the picture can show the content at its full height.
    options.scrolls = false;
    options.floorPercent = floorPercent;
    return SchemeShot::eachScheme(write, folder, "clamshell", View::minWidth, RemoteLook::windowGround,
                                  [&](Appearance& appearance) {
                                      auto* view = Gtk::make_managed<View>(nullptr, appearance, time, options);
                                      // Only the width is requested; -1 leaves the height to the
                                      // view's own measure.
                                      view->set_size_request(View::minWidth, -1);
                                      return view;
                                  });
}

}  // namespace orlen
