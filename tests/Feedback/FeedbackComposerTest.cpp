// The composer as a user drives it: the enabling rules, the upload before the
// report, the service's words shown as text, the copied code's mark, the one
// window, a window's picture and the program's picture run.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "Core/Json.hpp"
#include "FeedbackSnapshot/FeedbackComposerSnapshot.hpp"
#include "Feedback/FeedbackComposerWindow.hpp"
#include "Feedback/FeedbackCopy.hpp"
#include "Feedback/FeedbackMenu.hpp"
#include "Feedback/FeedbackSymbol.hpp"
#include "Feedback/FeedbackView.hpp"
#include "Feedback/FeedbackWindowSnapshot.hpp"
#include "OrlenDiagnostics/FeedbackServer.hpp"
#include "OrlenDiagnostics/OrlenDiagnosticsSettings.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/GObjectOwner.hpp"
#include "Platform/Timeline.hpp"
#include "Shell/LifeCycle.hpp"
#include "support/RefusedAddress.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Reply = test::FeedbackServer::Reply;

// Used as the second argument of setKeys for the fixture's client and for the clients that tests
// build themselves.
constexpr const char* ingest = "0123456789abcdef0123456789abcdef01234567";
// Body of a 201 answer to /report. The value under "code" is what view.code() holds afterwards,
// here AB12.
const char* accepted = R"({"code":"AB12"})";

// Joins a local server, a client and in-memory settings, so a test can press the form's real
// widgets and then read what reached the server. The main loop runs in the test's thread while a
// send works elsewhere, so outcomes are polled with test::waitFor. The state shared with the
// client's pause callback sits behind a mutex.
class FeedbackComposerTest : public ::testing::Test {
protected:
    // Most tests here build gtkmm widgets without a Gtk::Application, which would otherwise do
    // this set-up. gtk_init ends the process when there is no display to open, and the gtkmm call
    // registers the types that let C widgets be wrapped as C++ objects.
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    // Builds the client anew for each test, with a fresh folder. The three environment paths point
    // at a name that is not created here, so the details of the machine running the tests do not
    // come from its own system files.
    void SetUp() override {
        folder = test::freshFolder("feedback-composer");
        FeedbackClient::Config config;
        config.baseURL = server.base();
        config.productName = "Orlen Player";
        config.version = "4.2";
        config.build = "1207";
        config.supportFolder = folder / "support";
        config.environment.osRelease = folder / "none";
        config.environment.osReleaseFallback = folder / "none";
        config.environment.thermalZones = folder / "none";
        // Stands in for the client's wait before a retry. It records the requested seconds and
        // returns at once, so a 0.7 s pause costs no time. With holdPause set it blocks until
        // release(), which keeps a send stopped at a known point. It must run off the main loop's
        // thread, or a held pause would also stop the test that has to release it.
        config.pause = [this](double seconds) {
            std::unique_lock lock(mutex);
            pauses.push_back(seconds);
            released.wait(lock, [this] { return !holdPause; });
        };
        client = std::make_unique<FeedbackClient>(config, standard, kvs, Clock::system());
        client->setKeys("orlen-player", ingest);
    }

    // The order matters. A send blocked in the pause has to be let go first, then the views are
    // destroyed, and last the main loop runs whatever they left queued. The client, a member of
    // the fixture, still exists while those callbacks run.
    void TearDown() override {
        release();
        windows.clear();
        composer.reset();
        test::drainMainLoop();
    }

    // The address has an ampersand in it on purpose, so that the store credit link has something
    // to escape in its markup.
    FeedbackView::Services services() { return {*client, appearance, timeline, "https://example.org/credit?a=1&b=2"}; }

    // A composer view in a window of its own, shown.
    FeedbackView& show(FeedbackView::Inputs inputs) {
        // The window owns the managed view and the windows vector owns the window, so the returned
        // reference stays good until TearDown clears the vector. Waiting for frames gives the
        // widgets a size and their labels a layout before a test reads them.
        auto window = std::make_unique<Gtk::Window>();
        auto* view = Gtk::make_managed<FeedbackView>(services(), std::move(inputs));
        window->set_child(*view);
        window->present();
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(view->gobj())));
        windows.push_back(std::move(window));
        return *view;
    }

    // Replaces the whole text, so a second call does not add to the first. The buffer's change
    // signal fires as it does for typing.
    static void type(FeedbackView& view, const std::string& text) { view.editor().get_buffer()->set_text(text); }
    // A click as the button or switch takes it.
    static void click(Gtk::Widget& widget) {
        // A GtkSwitch has no "clicked" signal, so its active state is flipped instead. Emitting
        // the signal by name does not look at sensitivity, which is why the tests check
        // get_sensitive() separately and do not rely on a click being ignored.
        if (GTK_IS_SWITCH(widget.gobj()))
            gtk_switch_set_active(GTK_SWITCH(widget.gobj()), !gtk_switch_get_active(GTK_SWITCH(widget.gobj())));
        else
            g_signal_emit_by_name(widget.gobj(), "clicked");
    }

    // A copy of what the server holds at this moment, with screenshot uploads left out. Take it
    // after the outcome is known, since a send still under way may not have reported yet.
    std::vector<test::FeedbackServer::Request> reports() const {
        std::vector<test::FeedbackServer::Request> out;
        for (auto& request : server.requests())
            if (request.path == "/report") out.push_back(request);
        return out;
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (auto& request : server.requests()) out.push_back(request.path);
        return out;
    }
    // A body that does not parse becomes a default Value, so the checks on its members fail in the
    // usual way and name what they expected.
    static json::Value document(const test::FeedbackServer::Request& request) {
        return json::parse(request.body).value_or(json::Value{});
    }
    // The flag changes under the mutex so that a pause between testing it and going to sleep
    // cannot miss the wake-up. Calling it with nothing waiting does no harm, and TearDown does so
    // after most tests.
    void release() {
        std::lock_guard lock(mutex);
        holdPause = false;
        released.notify_all();
    }

    // Sends what the form holds and waits for the outcome to be shown.
    static void sendAndWait(FeedbackView& view) {
        // Put a visible character in the editor first. Without a started send, sending() is false
        // from the beginning and the wait ends at once. An ASSERT that fails here leaves this
        // helper, not the test that called it, so callers check the outcome themselves.
        click(view.sendButton());
        ASSERT_TRUE(test::waitFor([&] { return !view.sending(); }));
    }

    fs::path folder;
    test::FeedbackServer server;
    // The settings the tests look in for the kept contact address and for the stored rewards
    // reply. Memory mode and a new object per test keep one test's address out of the next one's
    // form.
    Defaults standard{"prefs", test::root() / "feedback-composer-prefs", Defaults::Mode::Memory};
    Defaults kvs{"com.marivone.orlen.kvs", test::root() / "feedback-composer-prefs", Defaults::Mode::Memory};
    FakeAppearance appearance;
    // Time on this timeline moves by advance(), so the check mark's reset can be tested to a
    // hundredth of a second without sleeping.
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    std::unique_ptr<FeedbackClient> client;
    // Empty until a test needs the real composer window. Tests with a client or windows of their
    // own reset it before those go away.
    std::unique_ptr<FeedbackComposerWindow> composer;
    std::vector<std::unique_ptr<Gtk::Window>> windows;
    // Guards holdPause and pauses, which the client's pause callback touches while the test polls
    // them from the main loop's thread.
    std::mutex mutex;
    std::condition_variable released;
    bool holdPause = false;
    // The seconds of each pause the client asked for, in order, so a test can tell that a retry
    // happened and how long it would have waited.
    std::vector<double> pauses;
};

// Asks GTK's accessibility layer, so the cards are judged by what a screen reader is told and not
// by their styling. The call tells whether the state is set and does not compare its value.
bool selected(Gtk::Widget& widget) {
    return gtk_test_accessible_has_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_SELECTED);
}

std::string accessibleLabelError(Gtk::Widget& widget, const std::string& expected) {
    // GTK returns null when the label matches and otherwise a newly allocated text with the value
    // it found. Returning that text, and comparing it with an empty string, puts the actual label
    // in the failure message. It is copied before being freed.
    char* error = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                     expected.c_str());
    std::string out = error ? error : "";
    g_free(error);
    return out;
}

// What the label shows, as laid out.
std::string shown(Gtk::Label& label) { return label.get_layout()->get_text().raw(); }

TEST_F(FeedbackComposerTest, SendIsOfferedOnlyForAVisibleCharacterAndTheIntentChangesTheWords) {
    server.route("/report", Reply{201, accepted});
    // The second input is the picture. With nullopt the form has no screenshot row at all, which
    // is different from a row whose switch is off.
    FeedbackView& view = show({FeedbackIntent::idea, std::nullopt, "", {}});
    EXPECT_TRUE(selected(view.card(FeedbackIntent::idea)));
    EXPECT_FALSE(selected(view.card(FeedbackIntent::bug)));
    EXPECT_EQ(accessibleLabelError(view.card(FeedbackIntent::bug), "Report a bug"), "");
    EXPECT_EQ(view.screenshotRow(), nullptr);

    // Spaces and line breaks hide the placeholder but offer no Send.
    type(view, "  \n \n");
    EXPECT_FALSE(view.placeholder().get_visible());
    EXPECT_FALSE(view.sendButton().get_sensitive());
    EXPECT_TRUE(view.hint().get_visible());
    EXPECT_EQ(view.hint().get_text(), "Add a line about your idea, then Send.");
    EXPECT_EQ(accessibleLabelError(view.hint(), "Send is unavailable. Add a line about your idea, then Send."), "");
    // Pressing it anyway sends nothing.
    view.submit();
    EXPECT_FALSE(view.sending());

    // One visible character among the blanks already there is enough, so the rule looks at the
    // trimmed message and not at its length.
    view.editor().get_buffer()->insert_at_cursor("x");
    EXPECT_TRUE(view.sendButton().get_sensitive());
    EXPECT_FALSE(view.hint().get_visible());
    type(view, " \n");
    EXPECT_FALSE(view.sendButton().get_sensitive());
    type(view, "");
    EXPECT_TRUE(view.placeholder().get_visible());
    EXPECT_EQ(view.placeholder().get_text(), "What would make this better for you?");
    EXPECT_TRUE(view.rewardLine().get_visible());
    // Nothing has stored a rewards reply in this test's settings, so the built-in words stand.
    // TheServiceWordsAreShownAsTheyAreWritten stores one and sees it shown instead.
    EXPECT_EQ(shown(view.rewardSheetLine()), FeedbackRewards::builtin().copy.sheetLine);
    // The laid-out text has the link's words but no tags, while the check after it looks at the
    // markup itself. There the ampersand between a=1 and b=2 has to be written as &amp; or Pango
    // would reject the whole string.
    EXPECT_EQ(shown(view.storeCreditLine()), "It is store credit, good toward anything Marivone sells. How it works");
    EXPECT_EQ(FeedbackCopy::storeCreditMarkup("https://example.org/credit?a=1&b=2"),
              "It is store credit, good toward anything Marivone sells. "
              "<a href=\"https://example.org/credit?a=1&amp;b=2\">How it works</a>");

    // The same view changes its words in place. The message is empty at this point, so the hint is
    // still up and its new sentence can be read. Praise earns nothing, so the reward line goes.
    click(view.card(FeedbackIntent::praise));
    EXPECT_EQ(view.intent(), FeedbackIntent::praise);
    EXPECT_EQ(view.placeholder().get_text(), "What's on your mind? We read every word.");
    EXPECT_EQ(view.hint().get_text(), "Add a line, then Send.");
    EXPECT_EQ(accessibleLabelError(view.hint(), "Send is unavailable. Add a line, then Send."), "");
    EXPECT_EQ(view.contactField().get_placeholder_text(), "Email (optional, if you'd like a reply)");
    EXPECT_FALSE(view.rewardLine().get_visible());
    EXPECT_TRUE(selected(view.card(FeedbackIntent::praise)));
    EXPECT_FALSE(selected(view.card(FeedbackIntent::idea)));

    // The trimmed message and contact go; Send is closed while it is under way.
    type(view, "  Fix the rail \n");
    view.contactField().set_text("  me@example.org ");
    click(view.sendButton());
    // Read before the main loop turns again, so the click itself has to start the send. Send is
    // now closed for another reason than an empty message, and the hint, which asks for a line of
    // text, must not come back.
    EXPECT_TRUE(view.sending());
    EXPECT_FALSE(view.sendButton().get_sensitive());
    EXPECT_FALSE(view.hint().get_visible());
    ASSERT_TRUE(test::waitFor([&] { return view.code().has_value(); }));
    const auto sent = reports();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::stringMember(document(sent[0]), "message"), "Fix the rail");
    EXPECT_EQ(json::stringMember(document(sent[0]), "contact"), "me@example.org");
    EXPECT_EQ(json::stringMember(document(sent[0]), "intent"), "praise");
    // The address is kept in its trimmed form, the same one the report carried.
    EXPECT_EQ(standard.string(OrlenDiagnosticsSettings::contactEmail.key()), "me@example.org");
    EXPECT_EQ(view.nextLabel()->get_text(), "It goes straight to the people who build Orlen Player.");
    EXPECT_EQ(view.pages().get_visible_child_name(), "thanks");
}

TEST_F(FeedbackComposerTest, TheAttachedPictureIsUploadedFirstWithOneRetry) {
    const std::string picture = FeedbackComposerSnapshot::samplePicture();
    // One upload story: the replies the server gives in turn, then the exact requests, pauses in
    // seconds and report fields that must follow. The paths are compared in order, which is what
    // proves the picture goes before the report.
    struct Case {
        const char* name;
        bool attach;
        std::vector<Reply> uploads;
        std::vector<std::string> paths;
        std::vector<double> pauses;
        std::string url;          // after the base
        std::string uploadError;  // "screenshot_upload", empty for none
    };
    // With the switch off the upload reply is never asked for. A 503 is tried again after 0.7 s,
    // and the second answer's id k3f9 becomes the base address plus /screenshot/k3f9. A 404 is not
    // tried again although a 201 stands ready behind it, and the report still goes, with the
    // failure noted in its bundle.
    const std::vector<Case> cases{
        {"switch off", false, {Reply{201, R"({"id":"k3f9"})"}}, {"/report"}, {}, "", ""},
        {"503 then 201",
         true,
         {Reply{503, ""}, Reply{201, R"({"id":"k3f9"})"}},
         {"/screenshot", "/screenshot", "/report"},
         {0.7},
         "/screenshot/k3f9",
         ""},
        {"404", true, {Reply{404, ""}, Reply{201, R"({"id":"k3f9"})"}}, {"/screenshot", "/report"}, {}, "", "failed: HTTP 404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server per case keeps the request list to this case alone. It is declared before the
        // client and the window, so it outlives both.
        test::FeedbackServer each;
        each.script("/screenshot", c.uploads);
        each.route("/report", Reply{201, accepted});
        FeedbackClient::Config config;
        config.baseURL = each.base();
        config.supportFolder = folder / "each";
        // Records the wait without blocking. These cases need the length of the pause, not a send
        // held in the middle.
        config.pause = [this](double seconds) {
            std::lock_guard lock(mutex);
            pauses.push_back(seconds);
        };
        // The vector belongs to the fixture and would otherwise still hold the 0.7 of an earlier
        // case when the 404 case expects none.
        pauses.clear();
        FeedbackClient own(config, standard, kvs, Clock::system());
        own.setKeys("orlen-player", ingest);
        auto window = std::make_unique<Gtk::Window>();
        auto* view = Gtk::make_managed<FeedbackView>(FeedbackView::Services{own, appearance, timeline, "https://x.test"},
                                                     FeedbackView::Inputs{FeedbackIntent::bug, picture, "", {}});
        window->set_child(*view);
        window->present();
        ASSERT_NE(view->screenshotRow(), nullptr);
        EXPECT_TRUE(view->hasThumbnail());
        EXPECT_TRUE(view->attachScreenshot());
        // The switch starts on whenever a picture is given, so one click is what turns it off.
        if (!c.attach) click(view->screenshotSwitch());
        EXPECT_EQ(view->attachScreenshot(), c.attach);
        type(*view, "It froze");
        sendAndWait(*view);
        std::vector<std::string> seen;
        for (auto& request : each.requests()) seen.push_back(request.path);
        EXPECT_EQ(seen, c.paths);
        EXPECT_EQ(pauses, c.pauses);
        // The report is the last request in all three cases, so the back of the list is the one to
        // read.
        const auto report = document(each.requests().back());
        EXPECT_EQ(json::stringMember(report, "screenshot_url"), c.url.empty() ? "" : each.base() + c.url);
        const auto& bundle = report["bundle"];
        if (c.uploadError.empty()) {
            EXPECT_FALSE(bundle.contains("screenshot_upload"));
            // The note is for a failed upload. A picture the user chose not to send, or one that
            // got through on the second try, leaves no note.
            EXPECT_EQ(view->noteRow(), nullptr);
        } else {
            EXPECT_EQ(json::stringMember(bundle, "screenshot_upload"), c.uploadError);
            ASSERT_NE(view->noteRow(), nullptr);
            EXPECT_EQ(view->screenshotNote(), "Screenshot didn't upload; your words were sent.");
        }
        EXPECT_EQ(view->code(), "AB12");
        // The view uses this round's client, so its window goes first and the queued callbacks run
        // while the client still exists. The view pointer is not valid after this.
        window.reset();
        test::drainMainLoop();
    }
}

TEST_F(FeedbackComposerTest, TheServiceWordsAreShownAsTheyAreWritten) {
    // Valid Pango markup on purpose. Text that failed to parse might be shown raw by accident,
    // while this would turn into bold words and a live link if a label took it as markup.
    const std::string refusal = R"(<b>x</b> <a href="file:///etc/passwd">y</a>)";
    const std::string sheet = R"(<span size="xx-large">Earn</span> <a href="file:///etc">$20</a> &amp;)";
    json::Value rewards = {{"base_usd", 20}, {"max_usd", 80}, {"source", "hub"},
                           {"copy", {{"settings_line", "s"}, {"sheet_line", sheet}, {"confirm_bug", "Bug cash lands at"},
                                     {"confirm_idea", "Idea cash lands at"}}}};
    // Written before the view is built, under the same product key that SetUp gives to setKeys, so
    // the form finds it in place of the built-in words.
    OrlenDiagnosticsSettings::rewardsReply.at("orlen-player").write(standard, json::write(rewards));
    server.script("/report", {Reply{403, json::write(json::Value{{"refusal", "rule"}, {"message", refusal}})},
                              Reply{500, "{}"}, Reply{201, R"({"code":"A&B<i>"})"}});

    FeedbackView& view = show({FeedbackIntent::bug, std::nullopt, "", {}});
    // The expected text still has its tags and its &amp; in it. If the line were read as markup,
    // the tags would vanish and &amp; would become a plain ampersand.
    EXPECT_EQ(shown(view.rewardSheetLine()), sheet);
    type(view, "Crash on start");
    view.contactField().set_text(" bug@example.org ");
    sendAndWait(view);
    EXPECT_EQ(view.errorText(), refusal);
    EXPECT_TRUE(view.errorBanner().get_visible());
    // errorText() is the stored sentence and this is what the label lays out. Comparing both
    // catches markup being read on the way to the screen.
    EXPECT_EQ(shown(view.errorLabel()), refusal);

    // The banner stays while editing and goes when Send is pressed again.
    type(view, "Crash on start, again");
    EXPECT_TRUE(view.errorBanner().get_visible());
    // A bare click here instead of sendAndWait, because the banner has to be gone between the
    // press and the next outcome.
    click(view.sendButton());
    EXPECT_FALSE(view.errorBanner().get_visible());
    ASSERT_TRUE(test::waitFor([&] { return !view.sending(); }));
    EXPECT_EQ(view.errorText(), "The feedback service couldn't take your message (it answered 500). Try again later.")
        << "a service's error is not the connection's";
    // Two sends with an address in the field have failed by now, and neither may store it. The
    // address is kept once the service accepts a report, as the check after the third send shows.
    EXPECT_FALSE(standard.string(OrlenDiagnosticsSettings::contactEmail.key()).has_value());

    sendAndWait(view);
    ASSERT_EQ(view.code(), "A&B<i>");
    ASSERT_NE(view.codeLabel(), nullptr);
    EXPECT_EQ(shown(*view.codeLabel()), "A&B<i>");
    EXPECT_EQ(accessibleLabelError(*view.codeChip(), "Copy reference code A&B<i>"), "");
    // Built from the service's confirm_bug words, a space, the trimmed address and a full stop.
    // The idea words in the same reply must not turn up for a bug.
    EXPECT_EQ(view.nextLabel()->get_text(), "Bug cash lands at bug@example.org.");
    EXPECT_EQ(standard.string(OrlenDiagnosticsSettings::contactEmail.key()), "bug@example.org");
    // Three presses, three reports. Neither the 403 nor the 500 makes the client send a report
    // again by itself, unlike the 503 on a screenshot upload.
    EXPECT_EQ(reports().size(), 3u);
    // The seal grows in once the screen shows.
    EXPECT_TRUE(test::waitFor([&] { return view.sealShown(); }));
}

TEST_F(FeedbackComposerTest, EachCopyOfTheCodeShowsTheCheckMarkForItsOwnTime) {
    server.route("/report", Reply{201, R"({"code":"Q7-42"})"});
    FeedbackView& view = show({FeedbackIntent::idea, std::nullopt, "", {}});
    type(view, "More channels");
    sendAndWait(view);
    ASSERT_NE(view.codeChip(), nullptr);
    // With no address given, the sentence points at the code as the user's reference and promises
    // no mail, and nothing is stored as a contact.
    EXPECT_EQ(view.nextLabel()->get_text(), "We read every idea. Hang onto the code above; it's your reference.");
    EXPECT_FALSE(standard.string(OrlenDiagnosticsSettings::contactEmail.key()).has_value());

    click(*view.codeChip());
    EXPECT_TRUE(view.copiedCode());
    EXPECT_EQ(view.chipSymbol()->name(), "checkmark");
    // The read finishes through the main loop and writes here through a plain pointer, because a C
    // callback cannot capture. The variable therefore has to stay in scope until the wait below
    // has seen it filled. A failed read gives an empty string, so the comparison fails at once and
    // the wait does not run out.
    std::optional<std::string> pasted;
    gdk_clipboard_read_text_async(
        view.get_clipboard()->gobj(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
            *static_cast<std::optional<std::string>*>(data) = text ? text : "";
            g_free(text);
        },
        &pasted);
    ASSERT_TRUE(test::waitFor([&] { return pasted.has_value(); }));
    EXPECT_EQ(*pasted, "Q7-42");

    // The first press is at 0 s and the second at 1 s. At 1.79 s the mark still shows and at 1.81
    // s it is gone, although the second press is only 0.81 s old: a later press neither cancels
    // nor extends the first one's reset.
    timeline->advance(1.0);
    click(*view.codeChip());
    timeline->advance(0.79);
    EXPECT_TRUE(view.copiedCode());
    timeline->advance(0.02);  // 1.81 s after the first press
    EXPECT_FALSE(view.copiedCode());
    EXPECT_EQ(view.chipSymbol()->name(), "doc.on.doc");
    timeline->advance(1.0);  // the second press's own reset
    EXPECT_FALSE(view.copiedCode());
    // Both resets have run by 2.81 s, and no timer is left behind on the timeline.
    EXPECT_EQ(timeline->waiting(), 0u);
}

// In the fixed 460 x 580 window, with the form scrolled to its top and a
// picture attached, a failure's sentence shows whole above the Send bar: a
// refusing endpoint is the service's, no endpoint is this build's; neither
// blames the connection.
TEST_F(FeedbackComposerTest, AFailureIsInViewAboveTheSendBarAndNamesItsCause) {
    // An empty string would turn the first case into the second one, a client with no endpoint, so
    // it is ruled out before the cases start.
    const std::string refused = test::refusedURL();
    ASSERT_FALSE(refused.empty());
    struct Case {
        const char* name;
        std::string base;
        const char* sentence;
    } cases[] = {
        {"a refusing endpoint", refused, FeedbackCopy::unreachable},
        {"no endpoint", "", FeedbackCopy::notConfigured},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedbackClient::Config config;
        config.baseURL = c.base;
        config.productName = "Orlen Player";
        config.supportFolder = folder / "support";
        config.environment.osRelease = folder / "none";
        config.environment.osReleaseFallback = folder / "none";
        config.environment.thermalZones = folder / "none";
        // The base address is part of the client's configuration, so each case needs its own
        // client. The composer built on it is reset at the end of the round, before this client
        // goes out of scope.
        FeedbackClient failing(config, standard, kvs, Clock::system());
        failing.setKeys("orlen-player", ingest);
        composer = std::make_unique<FeedbackComposerWindow>(FeedbackComposerWindow::Services{
            {failing, appearance, timeline, "https://example.org/credit"}, standard, {}, {}});
        // The attached picture adds the screenshot row, which makes the form taller and leaves
        // less room for the banner.
        composer->present(FeedbackIntent::bug, FeedbackComposerSnapshot::samplePicture());
        Gtk::Window* window = composer->window();
        ASSERT_NE(window, nullptr);
        FeedbackView& view = *composer->view();
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
        type(view, "The rail skips a channel");
        sendAndWait(view);
        EXPECT_EQ(view.errorText(), c.sentence);
        EXPECT_EQ(view.errorText()->find("connection"), std::string::npos);
        // The banner has just become visible and gets its place in the next layout. Bounds read
        // before these frames would be from the old one.
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
        // Both rectangles are measured against the window, so their y values can be compared
        // directly. Being mapped is not enough for the banner, since a widget scrolled out of view
        // is mapped too; its top must be at 0 or below and its lower edge no further down than the
        // top of Send.
        graphene_rect_t banner, send;
        ASSERT_TRUE(gtk_widget_compute_bounds(view.errorBanner().gobj(), GTK_WIDGET(window->gobj()), &banner));
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(view.sendButton().gobj()), GTK_WIDGET(window->gobj()), &send));
        EXPECT_TRUE(view.errorBanner().get_mapped());
        EXPECT_GT(banner.size.height, 0);
        EXPECT_GE(banner.origin.y, 0);
        EXPECT_LE(banner.origin.y + banner.size.height, send.origin.y) << "above the Send bar";
        EXPECT_LE(send.origin.y + send.size.height, window->get_height()) << "the Send bar itself in the window";
        composer.reset();
        test::drainMainLoop();
    }
}

TEST_F(FeedbackComposerTest, ThereIsOneComposerWindowAndClosingItForgetsIt) {
    // Put in the settings before the composer opens, and found again in the contact field of the
    // new form.
    standard.set(OrlenDiagnosticsSettings::contactEmail.key(), "stored@example.org");
    composer = std::make_unique<FeedbackComposerWindow>(
        FeedbackComposerWindow::Services{services(), standard, {}, {}});
    composer->present(FeedbackIntent::idea, std::nullopt);
    Gtk::Window* first = composer->window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_title(), "Send Feedback");
    EXPECT_FALSE(first->get_resizable());
    int w = 0, h = 0;
    first->get_default_size(w, h);
    EXPECT_EQ(w, 460);
    EXPECT_EQ(h, 580);
    EXPECT_EQ(composer->view()->contactField().get_text(), "stored@example.org");
    type(*composer->view(), "Kept");

    // A second request only raises the open one.
    composer->present(FeedbackIntent::bug, FeedbackComposerSnapshot::samplePicture());
    EXPECT_EQ(composer->window(), first);
    EXPECT_EQ(composer->view()->intent(), FeedbackIntent::idea);
    EXPECT_EQ(composer->view()->screenshotRow(), nullptr);
    EXPECT_EQ(composer->view()->message(), "Kept");

    // The title bar's close.
    gtk_window_close(first->gobj());
    // Read before the loop runs again: the composer lets go of its window during the close itself,
    // so a request that follows at once builds a new one. The drain after it finishes whatever the
    // close left for later.
    EXPECT_EQ(composer->window(), nullptr);
    test::drainMainLoop();

    // Closed during a send: the report still goes and the contact is kept.
    server.script("/screenshot", {Reply{503, ""}, Reply{201, R"({"id":"k"})"}});
    server.route("/report", Reply{201, accepted});
    {
        // Set before Send is pressed. The scripted 503 makes the client pause before its second
        // upload, and the held pause gives a fixed moment, between the two uploads, at which to
        // close the window.
        std::lock_guard lock(mutex);
        holdPause = true;
    }
    composer->present(FeedbackIntent::bug, FeedbackComposerSnapshot::samplePicture());
    FeedbackView* view = composer->view();
    ASSERT_NE(view, nullptr);
    // The earlier window's "Kept" is gone, so closing throws the draft away. The second form also
    // takes its own intent, unlike the request made while a window was open.
    EXPECT_EQ(view->message(), "");
    EXPECT_EQ(view->intent(), FeedbackIntent::bug);
    type(*view, "Sound drops");
    view->contactField().set_text("new@example.org ");
    click(view->sendButton());
    // A recorded pause proves that the send is past its first upload and now blocked. The blocked
    // callback gives up the mutex while it waits, so this check can take it.
    ASSERT_TRUE(test::waitFor([&] {
        std::lock_guard lock(mutex);
        return !pauses.empty();
    }));
    // Closing destroys the view, so the pointer is not used after this and everything later is
    // read from the server and the settings.
    click(view->closeButton());
    EXPECT_EQ(composer->window(), nullptr);
    release();
    // There is no view left to ask whether the send is over. The stored address, trimmed of its
    // last space, is the sign that the report was accepted.
    ASSERT_TRUE(test::waitFor([&] { return standard.string(OrlenDiagnosticsSettings::contactEmail.key()) == "new@example.org"; }));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(json::stringMember(document(reports()[0]), "message"), "Sound drops");

    // This run's remembered address prefills the next composer.
    kvs.set(OrlenDiagnosticsSettings::contactEmail.key(), "other@example.org");
    composer->present(FeedbackIntent::idea, std::nullopt);
    // The two stores now hold different addresses, and the one the last send left in the standard
    // settings wins over the one in kvs.
    EXPECT_EQ(composer->view()->contactField().get_text(), "new@example.org");
}

TEST_F(FeedbackComposerTest, TheMenuActionPicturesTheFrontWindowAndOpensAnIdea) {
    // The process id keeps parallel runs apart, and NON_UNIQUE makes this process the primary
    // instance, so registering never hands over to another one. Registering emits startup, which
    // GTK requires before windows are added.
    auto app = Gtk::Application::create("com.marivone.orlen.feedbacktest.p" + std::to_string(getpid()),
                                        Gio::Application::Flags::NON_UNIQUE);
    ASSERT_TRUE(app->register_application());
    composer = std::make_unique<FeedbackComposerWindow>(FeedbackComposerWindow::Services{services(), standard, app, {}});
    FeedbackMenu menu(app, *composer);
    EXPECT_EQ(menu.anchorWindow(), nullptr);

    // The small window is presented last, so finding the big one shows that the menu does not just
    // take the newest window.
    Gtk::Window big, small;
    big.set_child(*Gtk::make_managed<Gtk::Label>("front"));
    big.set_default_size(700, 400);
    small.set_default_size(200, 100);
    small.set_resizable(false);
    for (Gtk::Window* window : {&big, &small}) {
        app->add_window(*window);
        window->present();
    }
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(big.gobj()), 3));
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(small.gobj()), 3));
    EXPECT_EQ(menu.anchorWindow(), &big);

    menu.open();
    ASSERT_NE(composer->view(), nullptr);
    EXPECT_EQ(composer->view()->intent(), FeedbackIntent::idea);
    EXPECT_NE(composer->view()->screenshotRow(), nullptr);
    EXPECT_TRUE(composer->view()->hasThumbnail());
    // The composer itself is never the front window it pictures.
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(composer->window()->gobj()), 2));
    EXPECT_EQ(menu.anchorWindow(), &big);
    composer.reset();
    // The windows live on this function's stack, so the application must give them up before they
    // are destroyed.
    for (Gtk::Window* window : {&big, &small}) app->remove_window(*window);
}

// The desktop notification's "Tell us" that comes in the quit's last turns
// adds no window to an application past its shutdown.
TEST_F(FeedbackComposerTest, NoComposerOpensOnceTheApplicationWillTerminate) {
    auto app = Gtk::Application::create("com.marivone.orlen.feedbackquit.p" + std::to_string(getpid()),
                                        Gio::Application::Flags::NON_UNIQUE);
    ASSERT_TRUE(app->register_application());
    LifeCycle life;
    composer = std::make_unique<FeedbackComposerWindow>(
        FeedbackComposerWindow::Services{services(), standard, app, {}, &life});
    // The same call has to work before the signal is emitted, or the later check would pass for a
    // composer that never opens at all.
    composer->present(FeedbackIntent::idea, std::nullopt);
    ASSERT_NE(composer->window(), nullptr) << "the composer opens while the application runs";
    composer->window()->close();
    ASSERT_EQ(composer->window(), nullptr);
    // The application may drop the closed window a little later than the composer does. With the
    // list empty first, a window found at the end could only be a new one.
    ASSERT_TRUE(test::waitFor([&] { return app->get_windows().empty(); }));

    // Emitted by hand. The application itself keeps running, so what stops the next window is the
    // composer listening to LifeCycle and not GTK refusing it.
    life.willTerminate.emit();
    composer->present(FeedbackIntent::bug, std::nullopt);
    EXPECT_EQ(composer->window(), nullptr);
    EXPECT_TRUE(app->get_windows().empty());
}

// Dark pixels (all channels under 80) in the picture, or in its part
// `within` (in pixels) when given.
std::size_t darkPixels(const std::string& jpeg, int& width, int& height,
                       std::optional<graphene_rect_t> within = std::nullopt) {
    // The pixbuf read below is borrowed from the loader, so the loader has to live until the
    // counting is done. Closing it completes the decoding.
    GObjectOwner<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(jpeg.data()), jpeg.size(), nullptr);
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    // Data that cannot be decoded gives 0 and leaves width and height as they were. A caller that
    // expects no dark pixels therefore has to check the size as well.
    if (!pixbuf) return 0;
    width = gdk_pixbuf_get_width(pixbuf);
    height = gdk_pixbuf_get_height(pixbuf);
    // Rows may be padded, so the step from one row to the next is the stride and not width times
    // channels.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    std::size_t dark = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A pixel belongs to the part when its centre does. With a left edge at 12.4 column 12
            // counts, its centre being 12.5; with an edge at 12.6 the first column is 13.
            const graphene_point_t centre{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            if (within && !graphene_rect_contains_point(&*within, &centre)) continue;
            const guchar* p = pixels + y * stride + x * channels;
            // JPEG blurs edges and shifts colours slightly, so black is taken as anything under 80
            // in each channel and not as exact zeros.
            if (p[0] < 80 && p[1] < 80 && p[2] < 80) ++dark;
        }
    return dark;
}

// The composer over a wide white window whose only mark is a black block at
// its left edge, as a page with one line in its corner: the thumbnail the
// composer draws shows that mark (a crop of the window's middle showed white).
TEST_F(FeedbackComposerTest, TheThumbnailShowsTheWholeWindowTheComposerWasOpenedOver) {
    auto app = Gtk::Application::create("com.marivone.orlen.feedbackthumb.p" + std::to_string(getpid()),
                                        Gio::Application::Flags::NON_UNIQUE);
    ASSERT_TRUE(app->register_application());
    composer = std::make_unique<FeedbackComposerWindow>(FeedbackComposerWindow::Services{services(), standard, app, {}});
    FeedbackMenu menu(app, *composer);

    auto css = Gtk::CssProvider::create();
    css->load_from_data("window.thumb-test { background: white; } box.thumb-mark { background: black; }");
    // The style applies to the whole display, so its rules name classes that only this test uses,
    // and it is removed as soon as the picture is taken.
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css->gobj()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    Gtk::Window front;
    front.add_css_class("thumb-test");
    front.set_resizable(false);
    auto& page = *Gtk::make_managed<Gtk::Box>();
    page.set_size_request(1000, 300);
    auto& mark = *Gtk::make_managed<Gtk::Box>();
    mark.add_css_class("thumb-mark");
    // The fixed request with START alignment keeps the block at the left 300 of the 1000 points,
    // outside the middle of the window that a square crop would keep.
    mark.set_size_request(300, 300);
    mark.set_halign(Gtk::Align::START);
    page.append(mark);
    front.set_child(page);
    app->add_window(front);
    front.present();
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(front.gobj()), 3));

    menu.open();
    ASSERT_NE(composer->view(), nullptr);
    Gtk::Widget* thumbnail = composer->view()->thumbnail();
    ASSERT_NE(thumbnail, nullptr);
    Gtk::Window* window = composer->window();
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 3));
    // The composer's own window is captured here, not the one behind it, so the check covers the
    // thumbnail as it is drawn on screen and not just the picture it was given.
    const auto drawn = FeedbackWindowSnapshot::capture(window);
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css->gobj()));
    ASSERT_TRUE(drawn);
    graphene_rect_t bounds;
    // Measured against the window's child because a capture covers the window's content. Bounds
    // relative to the window would be off by its title bar.
    ASSERT_TRUE(gtk_widget_compute_bounds(thumbnail->gobj(), window->get_child()->gobj(), &bounds));
    const float scale = static_cast<float>(window->get_scale_factor());
    graphene_rect_t place;
    graphene_rect_scale(&bounds, scale, scale, &place);
    // At scale 1 the mark is 300 / 1000 x 40 = 12 points a side, about 144 dark pixels, and 60 are
    // asked for. At scale 2 both grow fourfold, to 576 and 240. The margin leaves room for
    // smoothing at the edges.
    int width = 0, height = 0;
    // The mark is 300 of the window's 1000 points: about 12 by 12 of the
    // thumbnail's 40, at the left of its middle.
    EXPECT_GE(darkPixels(*drawn, width, height, place), static_cast<std::size_t>(60 * scale * scale));
    composer.reset();
    app->remove_window(front);
}

TEST_F(FeedbackComposerTest, AWindowPictureIsAJPEGOfItsContentAtItsScale) {
    // No window, or one that was never drawn, gives no picture at all and not an empty one.
    EXPECT_EQ(FeedbackWindowSnapshot::capture(nullptr), std::nullopt);
    Gtk::Window unshown;
    unshown.set_child(*Gtk::make_managed<Gtk::Label>("never drawn"));
    EXPECT_EQ(FeedbackWindowSnapshot::capture(&unshown), std::nullopt);

    // The empty round is the control. Its dark count must be exactly 0, so the dark pixels of the
    // labelled round can only come from the letters.
    for (bool labelled : {true, false}) {
        SCOPED_TRACE(labelled ? "labelled" : "empty");
        Gtk::Window window;
        // A window that cannot be resized takes the size its child asks for, which makes the
        // expected picture exactly 900 by 600 points.
        window.set_resizable(false);
        auto* label = Gtk::make_managed<Gtk::Label>();
        // Pango counts a bare size in 1024ths of a point, so 72000 is about 70 points, large
        // enough for thousands of dark pixels.
        if (labelled) label->set_markup("<span size=\"72000\" foreground=\"black\" weight=\"heavy\">HELLO</span>");
        label->set_size_request(900, 600);
        window.set_child(*label);
        auto css = Gtk::CssProvider::create();
        css->load_from_data("window.picture-test { background: white; }");
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css->gobj()),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        window.add_css_class("picture-test");
        window.present();
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(label->gobj()), 3));
        const auto jpeg = FeedbackWindowSnapshot::capture(&window);
        gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css->gobj()));
        ASSERT_TRUE(jpeg);
        // These three bytes begin a JPEG: the start-of-image marker and the first byte of the
        // marker after it.
        ASSERT_TRUE(jpeg->starts_with("\xFF\xD8\xFF"));
        int width = 0, height = 0;
        const std::size_t dark = darkPixels(*jpeg, width, height);
        // The picture is in device pixels, so a display at scale 2 gives 1800 by 1200, and the
        // dark count needed grows with the square of the scale.
        const int scale = window.get_scale_factor();
        EXPECT_EQ(width, 900 * scale);
        EXPECT_EQ(height, 600 * scale);
        if (labelled)
            EXPECT_GT(dark, 2000u * scale * scale);
        else
            EXPECT_EQ(dark, 0u);
    }
}

TEST_F(FeedbackComposerTest, TheProgramDrawsTheComposerInBothSchemes) {
    const auto pictures = test::freshFolder("feedback-pictures");
    // The program runs as a separate process with an environment and folder of its own, apart from
    // the fixture's client, server and settings, which play no part here.
    auto env = test::instanceEnv(test::freshFolder("feedback-instance"));
    // Keeps GTK from drawing through Vulkan in the child process.
    env["GDK_DEBUG"] = "vulkan-disable";
    auto r = test::run({test::playerBinary().string(), "--snapshot-feedback-composer", pictures.string()}, env, 120);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    // file_size throws for a missing file, so one that does not exist is counted as 0 bytes and
    // fails like one that is too small, with its name and the program's error output in the
    // message.
    for (const char* name : {"feedback-form-light.png", "feedback-form-dark.png", "feedback-thanks-light.png",
                             "feedback-thanks-dark.png"})
        EXPECT_GT(fs::exists(pictures / name) ? fs::file_size(pictures / name) : 0u, 1000u) << name << r.err;
}

}  // namespace
}  // namespace orlen
