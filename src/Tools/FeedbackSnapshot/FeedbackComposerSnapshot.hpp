#pragma once
// Pictures of the composer for review: the form as it opens on an idea with a
// picture attached, in light and dark, and the thank-you screen of a report
// accepted while its picture did not upload, in both schemes. Nothing is
// sent. Main loop only.
#include <filesystem>
#include <functional>
#include <string>

namespace Gtk {
class Widget;
}

namespace orlen {

class FeedbackClient;

struct FeedbackComposerSnapshot {
    static constexpr const char* sampleCode = "K3F9-22";
    static constexpr const char* sampleContact = "you@example.org";

    // Draws `view` `width` wide in the scheme into `<dir>/<name>.png` after
    // `settle` seconds; 0 when written.
    using Writer = std::function<int(Gtk::Widget& view, int width, bool dark, const std::filesystem::path& dir,
                                     const std::string& name, double settle)>;

    // Writes feedback-form-<light|dark>.png and feedback-thanks-<light|dark>.png
    // into `folder`; the first failing status of `write`, else 0.
    static int write(const std::filesystem::path& folder, FeedbackClient& client, const std::string& storeCreditPage,
                     const Writer& write);
    // A small picture standing in for a window's (JPEG).
    static std::string samplePicture();
};

}  // namespace orlen
