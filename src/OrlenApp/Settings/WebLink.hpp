#pragma once
// A link that opens a web address in the user's default browser: a button in
// the link look, announced as a link. Whether the browser opened is not
// shown. With a palette it keeps that palette's link colour; without one it
// takes the link colour of the scheme in force.
#include <optional>
#include <string>

#include <gtkmm/button.h>

#include "MediaShell/Palette.hpp"
#include "Settings/SettingsContext.hpp"

namespace orlen {

class WebLink : public Gtk::Button {
public:
    WebLink(const SettingsContext& context, const std::string& title, std::string url,
            std::optional<Palette> palette = std::nullopt);

    const std::string& url() const { return url_; }

private:
    std::string url_;
};

}  // namespace orlen
