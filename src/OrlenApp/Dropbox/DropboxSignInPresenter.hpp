#pragma once
// What the Dropbox sign-in asks of the window that shows Dropbox's authorize
// page; the composition root binds the web window that does it.
#include <functional>
#include <optional>
#include <string>

namespace orlen {

class DropboxSignInPresenter {
public:
    // How a presentation ended: the callback link the page was sent to, or
    // why there is none (the error's description, "the window was closed").
    struct Outcome {
        std::optional<std::string> callback;
        std::optional<std::string> error;
    };

    virtual ~DropboxSignInPresenter() = default;
    // Shows `page`, replacing a presentation still open (which ends with an
    // error), and calls `done` once, later, on the main loop.
    virtual void present(const std::string& page, std::function<void(Outcome)> done) = 0;
};

}  // namespace orlen
