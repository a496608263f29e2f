#include "SiriRemoteSnapshot/SiriRemoteWizardShot.hpp"

#include "OrlenApp/SiriRemote/RemoteLook.hpp"
#include "OrlenApp/SiriRemote/SiriRemoteWizardView.hpp"

namespace orlen {

int SiriRemoteWizardShot::snapshot(const std::filesystem::path& folder, SiriRemotePairing& pairing,
                                   SiriRemoteInput& input, BluetoothPaneAutomation& bluetooth,
                                   std::shared_ptr<Timeline> time, const ShotWriter& write) {
    using View = SiriRemoteWizardView;
    return SchemeShot::eachScheme(write, folder, "wizard", View::minWidth, RemoteLook::windowGround,
                                  [&](Appearance& appearance) {
                                      auto* view = Gtk::make_managed<View>(
                                          SiriRemoteParts{pairing, input, bluetooth, appearance}, time,
                                          View::Options{false, nullptr, {}});
                                      view->set_size_request(View::minWidth, -1);
                                      return view;
                                  });
}

}  // namespace orlen
