#pragma once
// The "Clamshell Mode" window's content: the state of this application's lid
// hold ("Checking…" until the first reading), what the hold changes (two
// drawings), what it costs in battery, how it turns itself back off, and one
// button, the window's default, that turns it on or off and reads the state
// back. The middle scrolls in the window; a picture for review lays it out at
// its full height. Main loop only.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm.h>

#include "OrlenApp/Television/ClamshellControl.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

class ClamshellWizardView : public Gtk::Box {
public:
    struct Options {
        bool scrolls = true;
        // The battery guard's floor, named by the off-ramp.
        int floorPercent = 10;
        // The sentence of what the hold costs, read when the view is built.
        std::function<std::string()> cost;
        // The control log, for the window's shape.
        std::function<void(const std::string&)> log;
    };

    static constexpr int minWidth = 560;
    static constexpr int minHeight = 420;
    static constexpr int idealWidth = 560;
    static constexpr int idealHeight = 880;

    // Without a control nothing is read or changed: the state stays "Checking…".
    // `time` paces the report of the window's shape.
    ClamshellWizardView(ClamshellControl* control, Appearance& appearance, std::shared_ptr<Timeline> time,
                        Options options);
    ~ClamshellWizardView() override;

    const std::optional<ClamshellControl::Reading>& reading() const { return reading_; }
    bool busy() const { return busy_; }
    std::string stateLine() const;
    std::string buttonTitle() const;
    Gtk::Button& button() { return *button_; }

private:
    void build();
    void releaseDefault();
    void showState();
    void press();
    void read(std::function<void()> then = {});

    ClamshellControl* control_;
    Appearance& appearance_;
    Options options_;
    std::optional<ClamshellControl::Reading> reading_;
    bool busy_ = false;
    bool asked_ = false;
    Gtk::Label* state_ = nullptr;
    Gtk::Label* facts_ = nullptr;
    Gtk::Button* button_ = nullptr;
    Gtk::Widget* content_ = nullptr;
    sigc::connection appearanceChanged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
