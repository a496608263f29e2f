// The sign-in method chooser on the real account kit against the fake
// account service: the rows' order and badge from the stored last method,
// what assistive technologies read, a failing press (its alert line), the
// host's hook, the passkey row's fallback that still stores "passkey", an
// attempt that never answers (rows back on activation, a new press retires
// it), and the Google mark's colours.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <cairo.h>

#include "MarivoneAccount/MarivonePasskey.hpp"
#include "MarivoneAccount/SignInFixture.hpp"
#include "MarivoneAccountUI/GoogleGMark.hpp"
#include "MarivoneAccountUI/MarivoneSignInChooser.hpp"
#include "support/Waits.hpp"

namespace orlen::accounttest {
namespace {

using marivone::MarivoneSignInChooser;
using marivone::MarivoneSignInMethod;
using M = MarivoneSignInMethod;

// A ceremony that fails as a broken authenticator does.
struct FailingCeremony final : marivone::PasskeyCeremony {
    int asked = 0;
    // The result is delivered before perform returns, so whoever calls it must cope with the
    // callback running inside the call.
    void perform(const marivone::PasskeyRequest&, marivone::MarivoneOpener&,
                 std::function<void(marivone::PasskeyOutcome)> onResult) override {
        ++asked;
        onResult({std::nullopt, 1004, "The operation failed."});
    }
};

struct Results {
    // Both fields can be empty: that is how an attempt retired by a newer press is reported.
    struct One {
        std::optional<std::string> token, error;
    };
    std::vector<One> got;
    MarivoneSignInChooser::OnResult callback() {
        return [this](std::optional<std::string> t, std::optional<std::string> e) { got.push_back({t, e}); };
    }
};

class SignInChooserTest : public ::testing::Test {
protected:
    // The fixture has a Gtk::Window member, so GTK and the gtkmm wrappers must be ready before the
    // first fixture is constructed. Setting them up in the constructor's body would be too late.
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    SignInChooserTest()
        : account(defaults, center, {.hub = service.origin(), .open = true, .clock = clock, .ceremony = &ceremony}) {
        service.addAccount(kEmail, "sync-ana");
        service.serveSignIn(kEmail, kNow);
        // The passkey path needs these options before it can ask the ceremony, so without this
        // route the fallback test would not reach the ceremony's failure.
        service.service().route("/native/passkey/options",
                                test::FakeReply::json(nlohmann::json{{"options", {{"rpId", "marivone.example"},
                                                                                  {"challenge", "-_-__g"}}},
                                                                     {"challenge", "relay-1"}}
                                                          .dump()));
        account.kit.configure("orlen-player", "orlen");
        account.kit.signIns().setBrowserReturnWired(true);
        drainMain();
    }

    // A chooser in the test's window, which owns it (a later one replaces it).
    MarivoneSignInChooser* make(std::vector<M> available, MarivoneSignInChooser::Perform perform = {}) {
        // The window owns the managed chooser, so a pointer from an earlier call must not be used
        // once make() has run again.
        auto* chooser = Gtk::make_managed<MarivoneSignInChooser>(chooserAccount, std::move(available),
                                                                 qx::QXColor::hex(0x0A84FF), std::move(perform),
                                                                 results.callback());
        window.set_child(*chooser);
        window.present();
        // Waits for drawn frames so that rows can be activated and read like those on screen.
        // EXPECT is used because gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj())));
        return chooser;
    }

    // The methods of the box's rows, top to bottom.
    static std::vector<M> shownOrder(MarivoneSignInChooser& chooser) {
        // Walks the box's real children and names each by comparing its address with the row
        // widgets; children that are no row are skipped. Checked against stateOrder, it catches a
        // chooser whose state was reordered while its widgets were not.
        std::vector<M> out;
        for (auto* child = chooser.get_first_child(); child; child = child->get_next_sibling())
            for (M m : marivone::MarivoneSignInMethods::allCases)
                if (chooser.rowWidget(m) == child) out.push_back(m);
        return out;
    }
    static std::vector<M> stateOrder(MarivoneSignInChooser& chooser) {
        std::vector<M> out;
        for (const auto& row : chooser.rows()) out.push_back(row.method);
        return out;
    }
    static bool hasLabel(Gtk::Widget& widget, const std::string& label) {
        // GTK returns null on a match and otherwise a newly allocated text that the caller frees.
        // g_free accepts null, so one call serves both outcomes.
        char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()),
                                                            GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str());
        const bool ok = mismatch == nullptr;
        g_free(mismatch);
        return ok;
    }
    void finishBrowser() { finishBrowserSignIn(service, *opener, account.kit); }

    // The declaration order matters. account is built from the service, center, defaults, clock
    // and ceremony above it, and keeps the ceremony's address. The window comes last, so it and
    // its chooser are destroyed before the results that the chooser's callback writes to.
    test::FakeAccountService service;
    NotificationCenter center;
    Defaults defaults{"account-test", test::freshFolder("chooser-prefs"), Defaults::Mode::Memory};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow, 100.0);
    FailingCeremony ceremony;
    test::TestAccount account;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    marivone::MarivoneKitChooserAccount chooserAccount{account.kit, opener};
    Results results;
    Gtk::Window window;
};

TEST_F(SignInChooserTest, RowsFollowTheStoredLastMethod) {
    account.kit.setLastSignInMethod(M::google);
    auto chooser = make({M::password, M::google, M::link});
    // The stored method leads, and the rest follow the chooser's own order, not the caller's:
    // password was offered first but lands behind link.
    EXPECT_EQ(stateOrder(*chooser), (std::vector<M>{M::google, M::link, M::password}));
    EXPECT_EQ(shownOrder(*chooser), stateOrder(*chooser));
    const auto rows = chooser->rows();
    EXPECT_TRUE(rows[0].isLast);
    EXPECT_FALSE(rows[1].isLast || rows[2].isLast);
    EXPECT_EQ(rows[0].accessibleLabel, "Continue with Google, used last time");
    EXPECT_TRUE(hasLabel(*chooser->rowWidget(M::google), "Continue with Google, used last time"));
    EXPECT_TRUE(hasLabel(*chooser->rowWidget(M::link), "Email me a sign-in link"));
    EXPECT_EQ(rows[1].accessibleDescription, "One tap from your inbox, no password needed");
    EXPECT_FALSE(chooser->failureLabel().get_visible());
    EXPECT_EQ(chooser->footnote().get_text(), MarivoneSignInChooser::footnoteText);

    // The repeated list must collapse to one row per method. With password stored, it moves ahead
    // of link, google, apple and passkey, though it otherwise stands behind link. A stored method
    // that is not offered gives no badge and moves nothing.
    const struct {
        const char* what;
        std::optional<std::string> stored;
        std::vector<M> available, want;
        bool badge;
    } cases[] = {
        {"a last method not offered", "apple", {M::google, M::passkey}, {M::google, M::passkey}, false},
        {"a stored text naming no method", "facebook", {M::password, M::link}, {M::link, M::password}, false},
        {"every method twice",
         "password",
         {M::password, M::apple, M::link, M::google, M::passkey, M::password, M::apple, M::link, M::google, M::passkey},
         {M::password, M::link, M::google, M::apple, M::passkey},
         true},
        {"nothing offered", "google", {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written straight to the defaults because the kit's setter takes a method and could not
        // store a text that names none. Every row of the table must give a stored text, as it is
        // read without a check.
        defaults.set("MarivoneLastSignInMethod", *c.stored);
        auto other = make(c.available);
        EXPECT_EQ(stateOrder(*other), c.want);
        EXPECT_EQ(shownOrder(*other), c.want);
        bool badged = false;
        for (const auto& row : other->rows()) badged = badged || row.isLast;
        EXPECT_EQ(badged, c.badge);
    }
}

TEST_F(SignInChooserTest, AFailingPressShowsAnAlertAndKeepsTheLastMethod) {
    account.kit.setLastSignInMethod(M::google);
    // The opener now reports failure, so a press on link ends with the browser line and no token.
    opener->works = false;
    auto chooser = make({M::password, M::google, M::link});
    chooser->rowWidget(M::link)->activate();
    // Activating a button ends in its click a moment later, so the main loop has to run before a
    // result can exist.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !results.got.empty(); }, 30));
    ASSERT_EQ(results.got.size(), 1u);
    EXPECT_EQ(results.got[0].error, marivone::MarivoneSignIns::browserFailedLine);
    EXPECT_FALSE(results.got[0].token);

    auto& alert = chooser->failureLabel();
    EXPECT_TRUE(alert.get_visible());
    EXPECT_EQ(alert.get_text(), marivone::MarivoneSignIns::browserFailedLine);
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(alert.gobj()), GTK_ACCESSIBLE_ROLE_ALERT));
    EXPECT_EQ(chooser->failure(), marivone::MarivoneSignIns::browserFailedLine);
    // A failed attempt must release all rows, not just the pressed one; both the reported state
    // and the widgets are checked.
    for (const auto& row : chooser->rows()) {
        EXPECT_TRUE(row.sensitive);
        EXPECT_FALSE(row.busy);
        EXPECT_TRUE(chooser->rowWidget(row.method)->is_sensitive());
    }
    // The method is stored on success, so a failed link leaves google remembered and first in the
    // list.
    EXPECT_EQ(account.kit.lastSignInMethod(), M::google);
    EXPECT_EQ(stateOrder(*chooser).front(), M::google);
}

TEST_F(SignInChooserTest, AHookThatHandlesTheMethodClearsTheFailureAndNothingElse) {
    opener->works = false;
    std::vector<M> handled;
    // The hook's return value decides who goes on: false for link leaves it to the kit, which
    // fails and sets the failure this test needs; true for apple means the host has taken it.
    auto chooser = make({M::link, M::apple}, [&](M method) {
        handled.push_back(method);
        return method == M::apple;
    });
    chooser->start(M::link);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !results.got.empty(); }, 30));
    ASSERT_TRUE(chooser->failure());
    // Taken before the second press so that the last check can show that apple opened nothing,
    // whatever link had added.
    const auto opened = opener->opened.size();

    // A button's activation ends in its press a moment later.
    chooser->rowWidget(M::apple)->activate();
    ASSERT_TRUE(MainQueue::runUntil([&] { return handled.size() == 2; }, 30));
    // Lets anything still queued arrive, so that a stray result or a browser opening would show in
    // the checks below.
    drainMain();
    EXPECT_EQ(handled, (std::vector<M>{M::link, M::apple}));
    EXPECT_FALSE(chooser->failure());
    EXPECT_FALSE(chooser->failureLabel().get_visible());
    EXPECT_FALSE(chooser->busy());
    EXPECT_EQ(results.got.size(), 1u) << "no result for a method the host handled";
    EXPECT_EQ(opener->opened.size(), opened);
}

TEST_F(SignInChooserTest, APasskeyFallbackThatSucceedsStoresPasskey) {
    account.kit.setLastSignInMethod(M::google);
    auto chooser = make({M::google, M::passkey});
    chooser->start(M::passkey);
    // The browser opening is the sign that the ceremony has failed and the fallback has begun.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !opener->opened.empty(); }, 30));
    EXPECT_EQ(ceremony.asked, 1) << "the passkey came first";
    EXPECT_TRUE(results.got.empty()) << "the ceremony's failure is not shown";
    // The attempt keeps the method the user pressed, even though it now runs in the browser. The
    // same method is stored when it succeeds.
    EXPECT_EQ(chooser->busy(), M::passkey);
    finishBrowser();
    ASSERT_TRUE(MainQueue::runUntil([&] { return !results.got.empty(); }, 30));
    ASSERT_TRUE(results.got[0].token);
    EXPECT_FALSE(chooser->failure());
    EXPECT_EQ(account.kit.lastSignInMethod(), M::passkey);
    EXPECT_EQ(defaults.string("MarivoneLastSignInMethod"), "passkey");
    // The same chooser is still shown: after a success its rows reorder and the badge moves
    // without a new one being made.
    EXPECT_EQ(stateOrder(*chooser).front(), M::passkey);
    EXPECT_TRUE(chooser->rows().front().isLast);
}

TEST_F(SignInChooserTest, AnAttemptThatNeverAnswersGivesTheRowsBackOnActivation) {
    auto chooser = make({M::link, M::google, M::password});
    chooser->start(M::link);
    // Calling start() directly opens the browser before it returns, so no main loop run is needed
    // here, unlike with a row's activation.
    ASSERT_EQ(opener->opened.size(), 1u);
    for (const auto& row : chooser->rows()) {
        SCOPED_TRACE(marivone::MarivoneSignInMethods::rawValue(row.method));
        EXPECT_FALSE(row.sensitive);
        EXPECT_FALSE(chooser->rowWidget(row.method)->is_sensitive());
        // All rows are held while an attempt runs, but the busy mark and its spoken value belong
        // to the pressed row alone.
        EXPECT_EQ(row.busy, row.method == M::link);
        EXPECT_EQ(row.accessibleValue, row.method == M::link ? "Signing in" : "");
        char* busy = gtk_test_accessible_check_state(GTK_ACCESSIBLE(chooser->rowWidget(row.method)->gobj()),
                                                     GTK_ACCESSIBLE_STATE_BUSY, row.method == M::link);
        // The text is streamed when the check fails, and then it is not null. It has to be freed
        // after that, not before.
        EXPECT_EQ(busy, nullptr) << busy;
        g_free(busy);
    }
    char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(chooser->rowWidget(M::link)->gobj()),
                                                        GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, "Signing in");
    EXPECT_EQ(mismatch, nullptr) << mismatch;
    g_free(mismatch);
    // Pressed again while held: nothing starts.
    chooser->start(M::google);
    EXPECT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(chooser->busy(), M::link);

    // The user closed the tab and came back to our window.
    chooser->activated();
    for (const auto& row : chooser->rows()) EXPECT_TRUE(row.sensitive);
    EXPECT_EQ(chooser->busy(), M::link) << "still under way";

    chooser->rowWidget(M::google)->activate();
    ASSERT_TRUE(MainQueue::runUntil([&] { return opener->opened.size() == 2; }, 30));
    ASSERT_EQ(results.got.size(), 1u) << "the retired attempt is answered as the new one starts";
    // The retired link attempt is closed with neither token nor error, so the host hears its end
    // without a failure to show.
    EXPECT_FALSE(results.got[0].token || results.got[0].error);
    EXPECT_EQ(opener->opened.size(), 2u);
    EXPECT_EQ(chooser->busy(), M::google);
    drainMain();
    // The count stays at one after the queue is emptied, so each attempt gives one result even
    // though the kit answers for link as well.
    EXPECT_EQ(results.got.size(), 1u) << "the kit's late answer for it is dropped";

    finishBrowser();
    ASSERT_TRUE(MainQueue::runUntil([&] { return results.got.size() == 2; }, 30));
    EXPECT_TRUE(results.got[1].token);
    // The finished attempt is the second one, so google is stored and not the retired link.
    EXPECT_EQ(account.kit.lastSignInMethod(), M::google);
    EXPECT_FALSE(chooser->busy());
}

TEST(GoogleGMark, FillsItsFourColoursInsideItsSquare) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 96, 96);
    cairo_t* cr = cairo_create(surface);
    marivone::GoogleGMark::draw(cr, 2.0);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixels are read directly, as drawing may still be pending.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto at = [&](int x, int y) {
        // The row offset is in bytes and the column offset in 32-bit pixels, so the cast must come
        // between them. With a stride of 384 bytes, (80, 48) is 48 * 384 + 80 * 4 = 18752 bytes
        // in.
        const auto* p = reinterpret_cast<const std::uint32_t*>(data + y * stride) + x;
        return *p;
    };
    // Opaque pixels read 0xAARRGGBB.
    const struct {
        const char* part;
        int x, y;
        std::uint32_t want;
    } points[] = {
        {"red, the upper arc", 48, 6, 0xFFEA4335},  {"blue, the bar", 80, 48, 0xFF4285F4},
        {"yellow, the left", 6, 48, 0xFFFBBC05},    {"green, the lower arc", 48, 90, 0xFF34A853},
        {"the open middle", 36, 48, 0x00000000},     {"outside, top right", 94, 2, 0x00000000},
    };
    for (const auto& p : points) EXPECT_EQ(at(p.x, p.y), p.want) << p.part;
    // The pixel data belongs to the surface, so it is released after the last read.
    cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace orlen::accounttest
