#pragma once
// The pictures of the episode checklist and the links menu for review: the
// checklist of fixture show 1 over the fixture queue (its ticks refused, as in
// the fixtures mode), and the links menu of a fixture film open below its
// button, each light and dark. Main loop only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <gtkmm/widget.h>

#include "UpNext/EpisodeTicks.hpp"

namespace orlen {

struct EpisodesSnapshot {
    // Draws `view` `width` wide in the scheme into `<dir>/<name>.png` after
    // `settle` seconds; 0 when written (OffscreenShot::write).
    using Writer = std::function<int(Gtk::Widget& view, int width, bool dark, const std::filesystem::path& dir,
                                     const std::string& name, double settle)>;

    // The fixture queue at a fixed time; every edit refused.
    class FixtureTicks final : public EpisodeTicks {
    public:
        explicit FixtureTicks(double now);
        const QueueState& ticks() const override { return queue_; }
        bool setEpisodeSeen(std::int64_t, const EpisodeKey&, bool) override { return false; }
        bool markSeenThrough(std::int64_t, const EpisodeKey&, const std::vector<EpisodeKey>&) override {
            return false;
        }
        double now() const override { return now_; }
        sigc::signal<void()>& republished() override { return republished_; }

    private:
        double now_;
        QueueState queue_;
        sigc::signal<void()> republished_;
    };

    // "episode-checklist-", "links-button-" and "links-menu-" with "light.png"
    // and "dark.png" in `folder`; each path written on `out`. 0 when all six
    // were written.
    static int write(const std::filesystem::path& folder, double now, const Writer& write, std::ostream& out,
                     std::ostream& err);
};

}  // namespace orlen
