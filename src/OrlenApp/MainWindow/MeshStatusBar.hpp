#pragma once
// The family-sharing strip under the library pane: the local-network ask row
// while the question is open, then one line with what this computer's own
// library is doing, the film database's credit (the first part to give up
// width, cut at its end with the whole credit as a tooltip), a middle dot and
// whether the family was looked for. It keeps no state: it draws what the
// mesh coordinator publishes and follows every change. Main loop only.
#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "MediaShell/Palette.hpp"
#include "Mesh/MeshCoordinator.hpp"

namespace orlen {

// The bar's words for what the coordinator publishes.
struct MeshStatusText {
    enum class Mark { none, spinner, onlineDot, offlineDot };
    struct Status {
        Mark mark = Mark::none;
        std::string text;
        bool operator==(const Status&) const = default;
    };
    static Status status(const MeshCoordinator::Status& status);
    static std::string family(bool localNetworkAsked, const std::optional<double>& lastSweep);
};

// The question of the home network in the application's own words, with
// "Not now" (hides the row for this run) and "Continue" (the answer, bound to
// Return while the row is shown).
class LocalNetworkRow : public Gtk::Box {
public:
    static constexpr const char* title = "Share with family on this network";
    static constexpr const char* explanation =
        "Orlen finds your family's libraries and your Sonos speakers on your home network and offers your library "
        "to them, so their films and music appear beside yours and your phone can find this computer as a remote. "
        "Nothing is shared or looked for until you choose Continue.";
    static constexpr const char* notNowTip =
        "Your own library, channels and playback stay as they are; family libraries wait until you continue.";

    LocalNetworkRow(MeshCoordinator& mesh, const Palette& palette);

    Gtk::Button& notNow() { return *notNow_; }
    Gtk::Button& continueButton() { return *continue_; }

private:
    void onRoot();
    MeshCoordinator& mesh_;
    Gtk::Button* notNow_ = nullptr;
    Gtk::Button* continue_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class MeshStatusBar : public Gtk::Box {
public:
    MeshStatusBar(MeshCoordinator& mesh, bool dark);
    ~MeshStatusBar() override;

    // Draws the coordinator's state again (it also does so on every change).
    void update();

    LocalNetworkRow* row() const { return row_; }
    Gtk::Label& statusLabel() { return *status_; }
    Gtk::Label& creditLabel() { return *credit_; }
    Gtk::Label& familyLabel() { return *family_; }
    Gtk::Widget* mark() const { return mark_; }
    std::optional<MeshStatusText::Mark> markKind() const { return markKind_; }

private:
    MeshCoordinator& mesh_;
    const Palette& palette_;
    LocalNetworkRow* row_ = nullptr;
    Gtk::Box* line_ = nullptr;
    Gtk::Box* markSlot_ = nullptr;
    Gtk::Widget* mark_ = nullptr;
    std::optional<MeshStatusText::Mark> markKind_;
    Gtk::Label* status_ = nullptr;
    Gtk::Label* credit_ = nullptr;
    Gtk::Label* family_ = nullptr;
    sigc::connection changed_;
};

}  // namespace orlen
