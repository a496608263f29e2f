#pragma once
// The toolkit's own alert made from a dialog card's content: title and
// message, the warning look when destructive, an optional icon, and the
// buttons in the kit's order. A destructive content always gets a way to
// decline: without a cancel title "Cancel" is added, takes Return and Escape,
// and the confirm button is marked destructive.
#include <memory>
#include <string>
#include <vector>

#include <glibmm/refptr.h>

#include "QXMenuKit/QXDialogContent.hpp"

namespace Gdk {
class Paintable;
}
namespace Gtk {
class MessageDialog;
}

namespace qx {

struct QXNativeAlert {
    static constexpr int confirmResponse = -3;  // Gtk::ResponseType::ACCEPT
    static constexpr int cancelResponse = -6;   // Gtk::ResponseType::CANCEL

    struct Button {
        std::string label;
        int response = 0;
        bool destructive = false;
        bool isDefault = false;  // Return presses it
        bool escape = false;     // Escape presses it
        bool operator==(const Button&) const = default;
    };
    // The buttons of a content, in the order they are added.
    static std::vector<Button> buttons(const QXDialogContent& content);

    // A new, unshown alert (owned by the caller); showing it and reading the
    // response are the caller's business.
    static std::unique_ptr<Gtk::MessageDialog> make(const QXDialogContent& content,
                                                    const Glib::RefPtr<Gdk::Paintable>& icon = {});
};

}  // namespace qx
