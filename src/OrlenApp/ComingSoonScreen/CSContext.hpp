#pragma once
// What every view of the Coming Soon screen is built with: the shared model
// and stores, the press table, the posters' loader, the popups' presenter of
// the links menus, TMDB's image server, the channel catalogue (the marks'
// brand colours), the browser, the reference sites' hosts and the
// notification center; and, per screen, its channel state and palette.
#include <functional>
#include <optional>
#include <string>

#include "ChannelModel/Channel.hpp"
#include "ComingSoon/ComingSoonSources.hpp"
#include "MediaMetadata/TitleLinks.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/ServiceBase.hpp"

namespace Gtk {
class Widget;
}

namespace qx {
class QXPopupPresenter;
}

namespace orlen {

class ArrivalsStore;
class ArtworkLoader;
class ChannelState;
class ComingSoonModel;
class CSPress;
class NotificationCenter;
class SettingsOpener;
class UpNextLedgerStore;

struct CSServices {
    ComingSoonModel& model;
    UpNextLedgerStore& up;
    ArrivalsStore& arrivals;
    CSPress& press;
    qx::QXPopupPresenter& popups;
    NotificationCenter& notices;
    // The posters' loader; none leaves every poster its placeholder.
    ArtworkLoader* artwork = nullptr;
    ServiceBase imageServer{"https", "image.tmdb.org", 0};
    std::function<std::optional<Channel>(const std::string&)> channelOf{};
    // Opens an http or https address in the desktop's browser.
    std::function<void(const std::string&)> open{};
    TitleLinks::Hosts linkHosts{};
    // Streaming Availability's attribution page, credited under a film's offers.
    std::string arrivalsCreditURL = ComingSoonSources{}.arrivalsCreditURL;
    // Opens the Settings window on a section (the show board's invitation).
    SettingsOpener* settings = nullptr;
};

struct CSContext {
    const CSServices& services;
    ChannelState& state;
    Palette palette;

    ComingSoonModel& model() const { return services.model; }
    CSPress& press() const { return services.press; }
    // The static instance equal to `palette` (the links menus keep a pointer).
    const Palette& lastingPalette() const {
        return palette == Palette::dark() ? Palette::dark() : Palette::light();
    }
};

}  // namespace orlen

namespace orlen {

// One row of the Coming Soon page, made only when it comes into view: its
// identity, its maker, the space above it and, until it is made, its height
// at a width (a guess; 200 without one).
struct CSRow {
    std::string key;
    std::function<Gtk::Widget*()> make;
    double gap = 0;
    std::function<double(double width)> estimate{};
};

}  // namespace orlen
