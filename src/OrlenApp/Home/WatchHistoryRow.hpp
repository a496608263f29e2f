#pragma once
// One entry of the watch history as a single widget: a plain button that draws
// its own rounded surface, the channel's icon place, the entry's title on one
// line (ellipsized) and the detail line ("Netflix · 9:41 PM") below it. A long
// history makes hundreds of these, so a row holds no child widgets, no style
// provider and no action group of its own: its texts are laid out once and
// kept, and "menu.popup" is an action of the row's class. The theme draws
// nothing of the row, so the row draws its keyboard focus ring itself.
#include <functional>
#include <optional>
#include <string>

#include <glibmm/extraclassinit.h>
#include <gtkmm/button.h>
#include <pangomm/layout.h>

#include "ChannelModel/Channel.hpp"
#include "Home/ChannelIcons.hpp"
#include "MediaShell/Palette.hpp"

namespace orlen {

// Installs the row's class action before gtkmm's class is used.
class WatchHistoryRowClass : public Glib::ExtraClassInit {
protected:
    WatchHistoryRowClass();
};

class WatchHistoryRow : public WatchHistoryRowClass, public Gtk::Button {
public:
    struct Look {
        RGB surface;
        RGB primary;
        RGB secondary;
        RGB focus;  // the keyboard focus ring
    };

    // `popup`: what "menu.popup" (a long press, the menu key) asks of the
    // row; required (an empty one throws std::invalid_argument).
    WatchHistoryRow(const ChannelIcons& icons, std::optional<Channel> channel, std::string title, std::string detail,
                    const Look& look, std::function<void()> popup);

    const std::string& title() const { return title_; }
    const std::string& detail() const { return detail_; }
    void popup() const { popup_(); }

    // The row's measures (margins, icon and the text lines' spacing).
    static constexpr int padX = 12, padY = 8, icon = 28, gap = 12, lineGap = 2;
    static constexpr double radius = 10, iconRadius = 6, focusWidth = 3;
    static constexpr double titleSize = 14, detailSize = 11.5;
    // Only a detail longer than this wraps: a wrapping text is measured width
    // by width, which a long list cannot afford for every row.
    static constexpr size_t wrapsOver = 60;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::function<void()> popup_;
    void layOut() const;
    // The detail's height at a width of the text lines (its one line when it does not wrap).
    int detailHeight(int linesWidth) const;
    int textX() const { return padX + icon + gap; }

    const ChannelIcons& icons_;
    std::optional<Channel> channel_;
    std::string title_;
    std::string detail_;
    Look look_;
    bool wraps_;
    mutable Glib::RefPtr<Pango::Layout> titleLayout_;
    mutable Glib::RefPtr<Pango::Layout> detailLayout_;
    mutable int titleHeight_ = 0, titleWidth_ = 0, ellipsisWidth_ = 0;
    mutable int detailWidth_ = 0, detailLineHeight_ = 0, detailWordWidth_ = 0;
};

}  // namespace orlen
