/*
 * Draws the real composer view four times, form then thank-you screen, each in light and dark,
 * through the caller's writer. One generated JPEG serves as the screenshot in all four. The
 * thank-you state is reached by handing the view a made-up accepted outcome instead of submitting
 * the form.
 */
#include "FeedbackSnapshot/FeedbackComposerSnapshot.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "Feedback/FeedbackView.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/GObjectOwner.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

std::string FeedbackComposerSnapshot::samplePicture() {
    constexpr int w = 320, h = 200;
    GObjectOwner<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h));
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
    // Rows can be padded, so the row offset uses the stride and not w * 3.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            guchar* p = pixels + y * stride + x * 3;
            const bool rail = x < 70;
            // Integer steps stay inside a byte: red runs from 66 at x = 70 to 159 at x = 319, and
            // green from 60 at the top to 159 at y = 199.
            p[0] = static_cast<guchar>(rail ? 30 : 40 + x * 120 / w);
            p[1] = static_cast<guchar>(rail ? 33 : 60 + y * 100 / h);
            p[2] = static_cast<guchar>(rail ? 38 : 120);
        }
    gchar* buffer = nullptr;
    gsize size = 0;
    // The null after "jpeg" is the error slot and the last one ends the option list. A failed
    // encode gives an empty string.
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "jpeg", nullptr, "quality", "80", nullptr)) return {};
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

int FeedbackComposerSnapshot::write(const std::filesystem::path& folder, FeedbackClient& client,
                                    const std::string& storeCreditPage, const Writer& write) {
    const std::string picture = samplePicture();
    int status = 0;
    for (bool thanks : {false, true}) {
        for (bool dark : {false, true}) {
            // Declared before the view, so it is destroyed after it.
            FakeAppearance appearance(AppearanceTraits{dark ? ColorScheme::dark : ColorScheme::light});
            FeedbackView::Inputs inputs;
            inputs.intent = FeedbackIntent::idea;
            inputs.screenshot = picture;
            inputs.contact = thanks ? sampleContact : "";
            auto view = std::make_unique<FeedbackView>(
                FeedbackView::Services{client, appearance, Timeline::system(), storeCreditPage}, std::move(inputs));
            if (thanks)
                view->finish(FeedbackClient::SendOutcome::accepted(sampleCode), true);
            const std::string name = std::string(thanks ? "feedback-thanks-" : "feedback-form-") + (dark ? "dark" : "light");
            // The thank-you screen gets a full second more to settle than the form.
            const int written = write(*view, FeedbackView::width, dark, folder, name, thanks ? 1.4 : 0.4);
            if (written != 0 && status == 0) status = written;
        }
    }
    return status;
}

}  // namespace orlen
