#include "MarivoneAccountUISnapshot/MarivoneSignInChooserSnapshot.hpp"
#include "Core/CompilerAlarms.hpp"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>

#include "MarivoneAccountUI/MarivoneSignInChooser.hpp"
#include "QXMenuKit/QXEnvironment.hpp"

namespace marivone {

namespace {

// An account that remembers Google and answers each sign-in as told: the
// link with an error at once, the others never.
struct PictureAccount final : MarivoneChooserAccount {
    std::optional<MarivoneSignInMethod> lastSignInMethod() override { return MarivoneSignInMethod::google; }
    void setLastSignInMethod(MarivoneSignInMethod) override {}
    void start(MarivoneSignInMethod method, SignInCompletion completion) override {
        if (method == MarivoneSignInMethod::link) completion(std::nullopt, "Could not open your browser");
    }
};

}  // namespace

int MarivoneSignInChooserSnapshot::write(const std::filesystem::path& folder, const Writer& write) {
    int status = 0;
    const std::vector<MarivoneSignInMethod> all(MarivoneSignInMethods::allCases.begin(),
                                                MarivoneSignInMethods::allCases.end());
    for (bool failed : {false, true}) {
        for (bool dark : {false, true}) {
            PictureAccount account;
            // A window's ground of the scheme under the chooser.
            Gtk::Box ground(Gtk::Orientation::VERTICAL);
            auto css = Gtk::CssProvider::create();
            // g++ 12 misreads the standard library's inlined string copy in this
            // concatenation as writing past its buffer (a known false alarm of its
            // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
            css->load_from_data(std::string("box { background-color: ") + (dark ? "#1C1C1E" : "#FFFFFF") + "; }");
ORLEN_STRING_COPY_ALARMS_ON
            ground.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            MarivoneSignInChooser chooser(account, all, qx::QXColor::hex(0x0A84FF), {}, {});
            chooser.set_margin(20);
            ground.append(chooser);
            qx::QXEnvironment::setColorScheme(ground, dark ? orlen::ColorScheme::dark : orlen::ColorScheme::light);
            if (failed) chooser.start(MarivoneSignInMethod::link);
            const std::string name =
                std::string("signin-chooser-") + (failed ? "failed-" : "") + (dark ? "dark" : "light");
            const int written = write(ground, width, dark, folder, name, 0.3);
            ground.remove(chooser);
            if (written != 0 && status == 0) status = written;
        }
    }
    return status;
}

}  // namespace marivone
