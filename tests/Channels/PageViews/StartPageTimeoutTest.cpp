// A start page whose server accepts the connection and then says nothing is
// given up after the channel objects' start-page time-out, with one log line;
// a page that answers is never stopped.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "Channels/ChannelTestSupport.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "support/AppObjects.hpp"
#include "webharness/FixtureServer.hpp"

namespace orlen {
namespace {

// A loopback listener that accepts and never answers.
struct SilentServer {
    int fd = -1;
    int port = 0;
    SilentServer() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 8);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentServer() { close(fd); }
};

struct Lines {
    std::vector<std::string> all;
    Lines() {
        Log::setSink([](std::string_view l, void* c) { static_cast<Lines*>(c)->all.emplace_back(l); }, this);
    }
    ~Lines() { Log::setSink(nullptr, nullptr); }
    int count(const std::string& prefix) const {
        int n = 0;
        for (auto& l : all) n += l.rfind(prefix, 0) == 0;
        return n;
    }
};

TEST(StartPageTimeout, ASilentServerIsGivenUpAndAnAnsweringOneIsNot) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    gtk_init();
    Lines lines;
    // Channel objects whose start pages are given up after 1 s; the first
    // page, which starts the web process, has the program's time-out.
    auto defaults = test::freshDefaults("start-page-prefs");
    test::AppObjects objects(*defaults, test::freshFolder("start-page"), {}, 1);
    auto* web = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));

    // A page that arrives ends its watch, so no time-out is left to stop it
    // (however long the machine takes to load it).
    webharness::FixtureServer fixtures({});
    fixtures.addRoute("/ok.html", "text/html", "<!doctype html><title>ok</title>");
    ChannelWebView::load(web, fixtures.urlA("/ok.html"), ChannelObjects::standardStartPageTimeout);
    EXPECT_NE(g_object_get_data(G_OBJECT(web), "orlen-load-watch"), nullptr);
    EXPECT_TRUE(MainQueue::runUntil([&] { return g_strcmp0(webkit_web_view_get_title(web), "ok") == 0; }, 30));
    EXPECT_EQ(g_object_get_data(G_OBJECT(web), "orlen-load-watch"), nullptr) << "the arrived page is still watched";

    // Its web process now runs, so the next load begins at once: a server
    // that accepts and says nothing is given up after the time-out.
    SilentServer silent;
    std::string url = "http://127.0.0.1:" + std::to_string(silent.port) + "/";
    ChannelWebView::load(web, url, objects.startPageTimeout);
    EXPECT_TRUE(webkit_web_view_is_loading(web));
    EXPECT_TRUE(MainQueue::runUntil([&] { return !webkit_web_view_is_loading(web); }, 30));
    EXPECT_EQ(lines.count("ORLEN_CHANNEL start page timed out after 1 s: " + url), 1);
    EXPECT_EQ(lines.count("ORLEN_CHANNEL start page timed out"), 1);

    // A view destroyed while its start page is still awaited takes its watch
    // with it: no time-out speaks later of a page that is gone. A second view's
    // time-out, begun after it, comes due no earlier than the gone one's would.
    auto* gone = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
    ChannelWebView::load(gone, url + "gone", objects.startPageTimeout);
    g_object_unref(gone);
    ChannelWebView::load(web, url + "after", objects.startPageTimeout);
    EXPECT_TRUE(MainQueue::runUntil([&] { return lines.count("ORLEN_CHANNEL start page timed out") == 2; }, 30));
    EXPECT_EQ(lines.count("ORLEN_CHANNEL start page timed out after 1 s: " + url + "after"), 1);
    EXPECT_EQ(lines.count("ORLEN_CHANNEL start page timed out after 1 s: " + url + "gone"), 0)
        << "a destroyed view's start page was still timed";
    g_object_unref(web);
}

}  // namespace
}  // namespace orlen
