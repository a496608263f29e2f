/*
 * A click hands the stored address to the desktop's default handler.
 */
#include "Settings/WebLink.hpp"

#include <giomm/appinfo.h>

#include "Settings/SettingsMuted.hpp"

namespace orlen {

WebLink::WebLink(const SettingsContext& context, const std::string& title, std::string url,
                 std::optional<Palette> palette)
    : Gtk::Button(title), url_(std::move(url)) {
    orlenLink(*this, context.appearance, palette, true);
    signal_clicked().connect([this] {
        // A failed launch is thrown as a Glib error; catching it here keeps it from leaving the
        // click handler.
        try {
            Gio::AppInfo::launch_default_for_uri(url_);
        } catch (const Glib::Error&) {
            // No handler for the address: nothing to tell.
        }
    });
}

}  // namespace orlen
