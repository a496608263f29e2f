// The three pages a loopback sign-in's listener answers the browser tab
// with, fetched from a real listener by WebKitGTK under the display, in the
// light and the dark scheme: their titles, their colours as the engine
// computes them, the address left in the tab (no state, no code) and a
// picture of each.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "MarivoneAccount/MarivoneLoopbackReturn.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"
#include "webharness/WebHarness.hpp"

namespace orlen {
namespace {

using marivone::MarivoneLoopbackReturn;

// A listener thread and the current-server slot of the test's own.
class Listeners {
public:
    Listeners() : work_(boost::asio::make_work_guard(context_)), thread_([this] { context_.run(); }) {}
    ~Listeners() {
        slot_.retireCurrent();
        work_.reset();
        context_.stop();
        thread_.join();
    }
    // A server for state "S1" whose code handler answers the tab at once
    // with `ok`; its return address.
    std::string start(bool ok) {
        server_ = MarivoneLoopbackReturn::make(
            slot_, context_.get_executor(), "S1", "Orlen Player", 600,
            [ok](std::string, MarivoneLoopbackReturn::Reply reply) { reply(ok); },
            [](std::optional<std::string>, std::optional<std::string>) {});
        auto address = std::make_shared<std::optional<std::optional<std::string>>>();
        auto lock = std::make_shared<std::mutex>();
        server_->start([address, lock](std::optional<std::string> a) {
            std::lock_guard g(*lock);
            *address = std::move(a);
        });
        EXPECT_TRUE(test::pollFor([&] {
            std::lock_guard g(*lock);
            return address->has_value();
        }));
        std::lock_guard g(*lock);
        return address->has_value() && **address ? ***address : std::string();
    }

private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
    MarivoneLoopbackReturn::Current slot_;
    std::shared_ptr<MarivoneLoopbackReturn> server_;
};

// Puts the toolkit's dark preference back as it was.
class DarkPreference {
public:
    DarkPreference() { g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &before_, nullptr); }
    ~DarkPreference() { set(before_); }
    void set(bool dark) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    }

private:
    gboolean before_ = FALSE;
};

TEST(LoopbackPages, EachPageInTheLightAndTheDarkScheme) {
    struct Case {
        const char* name;
        bool ok;         // what the code handler answers
        const char* query;
        const char* title;
        const char* lightMark;
        const char* darkMark;
    };
    const Case cases[] = {
        {"signed-in", true, "?state=S1&code=c", "You\u2019re signed in to Orlen Player", "rgb(47, 111, 98)",
         "rgb(124, 196, 178)"},
        {"did-not-finish", false, "?state=S1&code=c", "Sign-in didn\u2019t finish", "rgb(138, 90, 31)",
         "rgb(224, 176, 114)"},
        {"not-this-sign-in", true, "?state=S2&code=c", "This link isn\u2019t for this sign-in", "rgb(138, 90, 31)",
         "rgb(224, 176, 114)"},
    };
    const auto folder = test::freshFolder("loopback-pages");
    Listeners listeners;
    webharness::WebHarness page(webharness::HarnessOptions{.installScript = false, .width = 900, .height = 640});
    DarkPreference preference;  // after the harness started the toolkit, whose settings it reads
    for (bool dark : {false, true}) {
        preference.set(dark);
        for (const auto& c : cases) {
            const std::string what = std::string(c.name) + (dark ? " dark" : " light");
            const std::string address = listeners.start(c.ok);
            ASSERT_FALSE(address.empty()) << what;
            ASSERT_TRUE(page.load(address + c.query)) << what;
            ASSERT_TRUE(page.waitFor("document.readyState === 'complete'")) << what;
            EXPECT_EQ(page.eval("matchMedia('(prefers-color-scheme: dark)').matches"), dark) << what;
            EXPECT_EQ(page.eval("document.title"), c.title) << what;
            EXPECT_EQ(page.eval("document.querySelector('h1').textContent"), c.title) << what;
            // The state and the code are gone from the tab's address.
            EXPECT_EQ(page.eval("location.href"), address) << what;
            EXPECT_EQ(page.eval("getComputedStyle(document.body).backgroundColor"),
                      dark ? "rgb(20, 20, 19)" : "rgb(246, 244, 239)")
                << what;
            EXPECT_EQ(page.eval("getComputedStyle(document.querySelector('main')).backgroundColor"),
                      dark ? "rgb(30, 30, 28)" : "rgb(255, 255, 255)")
                << what;
            EXPECT_EQ(page.eval("getComputedStyle(document.querySelector('circle')).fill"),
                      dark ? c.darkMark : c.lightMark)
                << what;
            EXPECT_EQ(page.eval("document.querySelector('main').getBoundingClientRect().width <= 440"), true) << what;
            const auto png = folder / (std::string(c.name) + (dark ? "-dark.png" : "-light.png"));
            EXPECT_TRUE(page.snapshot(png)) << what;
            EXPECT_GT(std::filesystem::file_size(png), 1000u) << what;
            std::cout << "loopback page: " << png.string() << "\n";
        }
    }
}

}  // namespace
}  // namespace orlen
