#pragma once
// The full-window Coming Soon page of the channels surface: one vertical
// scrolled page on the palette's `background` holding the column
// "comingSoonTop" (18 points apart, set 28 in at the sides and 22 at the top
// and bottom): the title row ("Coming soon" and the flat "Channels", which
// calls ChannelState::home()) and the section, untitled. The page is a
// column of rows (the title, the section's header, the layout's rows, the
// footer), each built when it first comes into view (CSLazyColumn). It follows the model and the stores
// as they change, holds the layout keys (Alt+Ctrl+1 to 5), and while mapped
// answers "orlen.comingSoonScrolled": exactly "up" eases the page back to its
// top, "down" moves it one page on; any other word, or none, does nothing.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/scrolledwindow.h>

#include "ComingSoonScreen/CSContext.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/ComingSoonSection.hpp"
#include "Platform/NotificationCenter.hpp"

namespace orlen {

class CSButton;
class CSLazyColumn;

class ComingSoonScreen : public Gtk::ScrolledWindow {
public:
    static constexpr const char* scrolledNotice = "orlen.comingSoonScrolled";
    static constexpr const char* topID = "comingSoonTop";
    static constexpr double easeSeconds = 0.25;

    // `services` outlive the screen.
    ComingSoonScreen(const CSServices& services, ChannelState& state, const Palette& palette,
                     ComingSoonSection::Views views = {});
    ~ComingSoonScreen() override;

    void setPalette(const Palette& palette);
    // Takes the rows again from the model and the stores now.
    void rebuild();
    // What a post of "orlen.comingSoonScrolled" with `direction` does.
    void scrolled(const std::string& direction);

    const std::vector<CSRow>& rows() const { return rows_; }
    const ComingSoonSection& section() const { return *section_; }
    // The title row's "Channels" while the row is built; none otherwise.
    CSButton* channelsButton() const { return channels_; }
    CSLazyColumn& page() { return *column_; }
    // Rows made so far.
    int rowsBuilt() const;
    int rebuilds() const { return rebuilds_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Gtk::Widget* titleRow();
    void appeared();
    void easeToTop();

    const CSServices& services_;
    ChannelState& state_;
    Palette palette_;
    ComingSoonSection::Views views_;
    std::unique_ptr<ComingSoonSection> section_;
    std::vector<CSRow> rows_;
    CSLazyColumn* column_ = nullptr;
    CSButton* channels_ = nullptr;
    NotificationCenter::Token notice_;
    std::vector<sigc::connection> bag_;
    bool dirty_ = false;
    bool toldDetail_ = false;
    unsigned toldLayouts_ = 0;  // the layouts not built that were logged, by bit
    guint ease_ = 0;
    int rebuilds_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
