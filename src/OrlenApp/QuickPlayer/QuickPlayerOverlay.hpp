#pragma once
// The on-screen controls of one Quick Player window, laid over the film in
// the window's overlay host. From back to front: the top bar (a shade and the
// title) while the controls are up; the resume chip and the control pill at
// the bottom (neither while an error shows); the heads-up card; the buffering
// spinner; Play Again at the end; the error card. The pill holds the volume
// (mute button, and the level slider unless compact, below 520 points), Back,
// Play/pause and Ahead, the speed badge (only off normal speed), the subtitles
// menu and the full-screen button over a row of elapsed time, seek bar and
// total or remaining time.
//
// The overlay keeps no state of its own: it draws the model and sends every
// action to the model's weak controller (nothing once that is gone). Each
// layout stores the frames of the pill, the resume chip and Play Again (its
// own coordinates, which are the host's) into the model's `interactive`, so
// that the host lets every other click through to the film. Showing and
// hiding the controls, the chip and the card are eased on the motion helper.
// The root forces the dark scheme and the application's menu style, so the
// subtitles menu opens dark. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/widget.h>
#include <gtkmm/windowcontrols.h>
#include <gtkmm/windowhandle.h>

#include "ChannelKeys/QuickKeyMap.hpp"
#include "MediaEngine/EngineTypes.hpp"
#include "OrlenApp/Motion/Motion.hpp"
#include "OrlenApp/QuickPlayer/QuickOverlayPieces.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerModel.hpp"
#include "QXMenuKit/QXChildRelease.hpp"
#include "QXMenuKit/QXColor.hpp"
#include "QXMenuKit/QXMenuAction.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"

namespace orlen {

class OActionMenu;
class QuickLevelSlider;
class QuickScrubber;
class ShortcutStore;

// The pill: its rows laid out by hand, so that its width alone (and whether
// it is compact) places every control.
class QuickControlPill : public Gtk::Widget {
public:
    QuickControlPill();
    ~QuickControlPill() override;
    void setCompact(bool compact);
    bool compact() const { return compact_; }

    // The pieces, placed by the overlay before the first layout.
    Gtk::Button* mute = nullptr;
    QuickLevelSlider* slider = nullptr;
    Gtk::Button* back = nullptr;
    Gtk::Button* play = nullptr;
    Gtk::Button* ahead = nullptr;
    Gtk::Button* badge = nullptr;
    Gtk::Widget* menu = nullptr;
    Gtk::Button* fullscreen = nullptr;
    Gtk::Label* elapsed = nullptr;
    QuickScrubber* scrubber = nullptr;
    Gtk::Button* time = nullptr;
    void adopt();

    // The frames laid out last, in the pill's coordinates.
    struct Frames {
        double volumeWidth = 0, rightWidth = 0, transportSpacing = 0, rightSpacing = 0, inset = 0;
        bool slider = false;
    };
    const Frames& frames() const { return frames_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::vector<Gtk::Widget*> children() const;
    double rowHeight() const;
    double timeHeight() const;
    bool compact_ = false;
    Frames frames_;
    qx::QXChildRelease letGo_{*this};  // last: goes before the children it lets go
};

class QuickPlayerOverlay : public Gtk::Widget {
public:
    static constexpr qx::QXColor ink{1, 1, 1, 1};
    static constexpr qx::QXColor inkSoft{1, 1, 1, 0.8};
    static constexpr qx::QXColor ground{0, 0, 0, 0.62};
    static constexpr double compactBelow = 520;
    static constexpr double controlsIn = 0.18, controlsOut = 0.3, cardFade = 0.25;

    // `shortcuts` gives the short seek step (none: 10 s); the tracks menu's
    // popup goes through `popups`; `playColor` the solid play colour (asked
    // at every redraw; none: the first choice's).
    QuickPlayerOverlay(std::shared_ptr<QuickPlayerModel> model, const ShortcutStore* shortcuts,
                       qx::QXPopupPresenter& popups, std::function<qx::QXColor()> playColor = {});
    ~QuickPlayerOverlay() override;

    // "m:ss", or "h:mm:ss" from an hour on; "0:00" for a negative, infinite,
    // undefined or too large time.
    static std::string clock(double seconds);
    // The number that ends the Back and Ahead symbol names for a step.
    static std::string skipSymbolSeconds(int step);
    // The menu's name of a track, in the current locale.
    static std::string trackName(const Track& track);
    // The subtitles menu's sections of a model; every row acts through the
    // controller the model holds now (none: rows do nothing). `canFloat`
    // leaves the "Window" section out when false.
    static std::vector<qx::QXMenuSection> trackSections(QuickPlayerModel& model, bool canFloat);
    static bool compact(double width) { return width < compactBelow; }
    static double pillWidth(double width);
    static std::string muteSymbol(double volume, bool muted);
    static bool showsSpeed(double speed);

    const std::shared_ptr<QuickPlayerModel>& model() const { return model_; }
    QuickControlPill& pill() { return *pill_; }
    Gtk::Widget& titleBlock() { return *titleBlock_; }
    Gtk::Label& title() { return *title_; }
    Gtk::Widget& chip() { return *chip_; }
    Gtk::Widget& hud() { return *hud_; }
    Gtk::Label& hudText() { return *hudText_; }
    double hudBarWidth() const;
    Gtk::Spinner& spinner() { return *spinner_; }
    Gtk::Button& playAgain() { return *playAgain_; }
    Gtk::Widget& errorCard() { return *errorCard_; }
    Gtk::Label& errorText() { return *errorText_; }
    OActionMenu* tracksMenu() { return tracksMenu_; }
    // Symbol names shown now.
    std::string symbolOf(Gtk::Button& button) const;
    // Which layers are drawn now.
    bool controlsShown() const;
    // The window's buttons (and the band that moves the window) take clicks
    // and are drawn with the controls, out of full screen.
    bool windowButtonsShown() const;
    static constexpr double windowBandHeight = 36;
    bool chipShown() const;
    bool hudShown() const;
    bool spinnerShown() const;
    bool playAgainShown() const;
    bool errorShown() const;
    // Whether a show, hide or fade is still moving.
    bool animating() const;
    // Redraws from the model (the model's changes call it).
    void refresh();
    // How many times the controls have been drawn.
    std::uint64_t draws() const { return draws_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Gtk::Button& iconButton(const std::string& symbol, double size, double frameWidth, std::function<void()> action);
    void setIcon(Gtk::Button& button, const std::string& symbol, const std::string& help);
    void act(const QuickKeyMap::Action& action);
    int seekStep() const;
    qx::QXColor playColor() const;
    void store(std::vector<QuickRect> rects);
    std::vector<Gtk::Widget*> layers() const;
    // The window's band and buttons (all none in a snapshot).
    std::array<Gtk::Widget*, 3> windowParts() const;

    std::shared_ptr<QuickPlayerModel> model_;
    const ShortcutStore* shortcuts_;
    qx::QXPopupPresenter& popups_;
    std::function<qx::QXColor()> playColor_;
    sigc::connection changed_;

    Gtk::Widget* titleBlock_ = nullptr;
    // The window's buttons (close, minimise, maximise, as the desktop lays
    // them out) at either end of the top bar, which take the title bar's
    // place; none in a snapshot, which has no window.
    Gtk::WindowControls* windowStart_ = nullptr;
    Gtk::WindowControls* windowEnd_ = nullptr;
    // The band of the top bar under them moves the window when dragged (and
    // does what the desktop does on a title bar's double or secondary click).
    Gtk::WindowHandle* windowHandle_ = nullptr;
    Gtk::Label* title_ = nullptr;
    Gtk::Label* subtitle_ = nullptr;
    QuickControlPill* pill_ = nullptr;
    QuickCard* chip_ = nullptr;
    Gtk::Label* chipNote_ = nullptr;
    QuickCard* startOver_ = nullptr;
    QuickCard* badgeCard_ = nullptr;
    Gtk::Label* badgeText_ = nullptr;
    QuickCard* hud_ = nullptr;
    QuickSymbolView* hudSymbol_ = nullptr;
    Gtk::Label* hudText_ = nullptr;
    Gtk::DrawingArea* hudBar_ = nullptr;
    Gtk::Spinner* spinner_ = nullptr;
    Gtk::Button* playAgain_ = nullptr;
    QuickCard* errorCard_ = nullptr;
    Gtk::Label* errorText_ = nullptr;
    Gtk::Label* timeText_ = nullptr;
    OActionMenu* tracksMenu_ = nullptr;

    AnimatedValue controls_;
    AnimatedValue chipFade_;
    AnimatedValue hudFade_;
    MotionDriver driver_;
    std::optional<QuickHUD> lastHud_;
    std::optional<std::string> lastNote_;
    bool seen_ = false;
    bool blankDrawn_ = false;
    double pillY_ = 0;  // where the pill rests, laid out last
    std::uint64_t draws_ = 0;
};

}  // namespace orlen
