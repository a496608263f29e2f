// The blocker's filters reach real pages: web views whose content managers got
// the lists (one of them while the compile run was still under way) never
// request what the rules block; a view whose manager was cleared does.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtk/gtk.h>

#include "Channels/ChannelBlocker.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/MainQueue.hpp"
#include "ChannelTestSupport.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {
namespace fs = std::filesystem;

// A one-thread HTTP server on 127.0.0.1 that answers every path and counts
// the requests by path (without the query).
class LoopbackServer {
public:
    // Port 0 is left in the address, so the system picks a free port; getsockname reads it back
    // for base(). The thread starts last, in the constructor body, when the socket listens and the
    // members declared after thread_, which serve() uses, already exist.
    LoopbackServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 16);
        thread_ = std::thread([this] { serve(); });
    }
    // The shutdown makes a blocked accept return an error, which ends serve(); on Linux, close
    // alone would not wake it. The join has to happen before the members go, since the thread uses
    // them and destroying a joinable std::thread ends the program.
    ~LoopbackServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Takes the lock because the server thread counts while the test thread reads. A path that was
    // never requested gets an entry with 0, so asking for it is fine.
    int hits(const std::string& path) {
        std::lock_guard g(lock_);
        return hits_[path];
    }

private:
    // Answers one connection at a time, one request on each; further connections wait in the
    // listen backlog. A request is counted before its reply is sent, so a client that has the
    // reply is already in the count.
    void serve() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char buf[4096];
            // A request may arrive in pieces, so reading goes on until the blank line that ends
            // the headers. A client that closes early ends the loop too, and whatever came is
            // parsed.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            // For "GET /page.html?v=1 HTTP/1.1" the spaces are at 3 and 18, so the target is the
            // 14 characters "/page.html?v=1" and the path is "/page.html". Without a '?', find
            // gives npos and substr keeps the whole target.
            auto sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
            std::string target = sp1 == std::string::npos ? "/" : request.substr(sp1 + 1, sp2 - sp1 - 1);
            std::string path = target.substr(0, target.find('?'));
            {
                std::lock_guard g(lock_);
                ++hits_[path];
            }
            std::string body, type = "image/gif";
            if (path == "/page.html") {
                // The page's query is passed on to its images, so each page asks for image URLs of
                // its own, while hits_ still adds them up under one path.
                std::string q = target.substr(path.size());
                type = "text/html";
                body = "<html><body><img src=\"/allowed.gif" + q + "\"><img src=\"/blocked.gif" + q +
                       "\"><img src=\"/tracked.gif" + q + "\"></body></html>";
            } else {
                // The explicit length of 14 is needed because the data holds zero bytes, at which
                // a plain C string would end.
                body = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
            }
            // The no-store header keeps a later page from taking an answer out of the cache, which
            // would leave its request uncounted. "Connection: close" matches the loop, which
            // serves one request per connection.
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nCache-Control: no-store\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            ssize_t ignored = ::write(c, reply.data(), reply.size());
            (void)ignored;
            ::close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::map<std::string, int> hits_;
};

// A web view with its own content manager, so filters can be set for each page separately. The
// signal handler holds the address of this object, so a Page must stay where it was built. Nothing
// resets finished, so it tells about the first load only.
struct Page {
    GObjectRef<WebKitUserContentManager> manager = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    GtkWidget* view = nullptr;
    bool finished = false;

    Page() {
        view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(), nullptr));
        // A new widget has a floating reference; sinking it makes this object the owner, and the
        // destructor's unref gives it back.
        g_object_ref_sink(view);
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer self) {
                             if (e == WEBKIT_LOAD_FINISHED) static_cast<Page*>(self)->finished = true;
                         }),
                         this);
    }
    ~Page() {
        // Disconnecting comes first, so that no load event can reach a Page that is being
        // destroyed, even if something else still holds the view.
        g_signal_handlers_disconnect_by_data(view, this);
        g_object_unref(view);
    }
    void load(const std::string& url) { webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str()); }
};

TEST(ChannelBlockerPages, FiltersReachEveryWaitingPage) {
    ASSERT_TRUE(gtk_init_check()) << "needs a display (run under xvfb-run)";
    fs::path rules = test::freshFolder("rules");
    // The raw string keeps both backslashes and JSON turns them into one, so the filter is
    // blocked\.gif with a literal dot. A true result from write means failure, hence ASSERT_FALSE.
    ASSERT_FALSE(AtomicFile::write(rules / "ads.json",
                                   R"([{"trigger":{"url-filter":"blocked\\.gif"},"action":{"type":"block"}}])"));
    ASSERT_FALSE(AtomicFile::write(rules / "trackers.json",
                                   R"([{"trigger":{"url-filter":"tracked\\.gif"},"action":{"type":"block"}}])"));
    ChannelBlocker blocker(rules, test::freshFolder("filters"));
    LoopbackServer server;

    Page first, second, open;
    blocker.apply(first.manager.get(), true);
    blocker.apply(second.manager.get(), true);
    blocker.apply(open.manager.get(), true);
    blocker.apply(open.manager.get(), false);  // switched off again before the run ends
    ASSERT_TRUE(MainQueue::runUntil([&] { return !blocker.loading(); }, test::loopWaitCeiling));
    // Three calls with true and one with false came before the run ended, and they share that
    // single run.
    EXPECT_EQ(blocker.runs(), 1);
    EXPECT_EQ(blocker.status(), "2 lists ready");

    first.load(server.base() + "/page.html?v=1");
    second.load(server.base() + "/page.html?v=2");
    ASSERT_TRUE(MainQueue::runUntil([&] { return first.finished && second.finished; }, test::loopWaitCeiling));
    EXPECT_EQ(server.hits("/allowed.gif"), 2);
    EXPECT_EQ(server.hits("/blocked.gif"), 0);
    EXPECT_EQ(server.hits("/tracked.gif"), 0);

    // The waiter of the switched-off page still added the lists when the run
    // ended; a fresh apply with false clears them for good.
    blocker.apply(open.manager.get(), false);
    open.load(server.base() + "/page.html?v=3");
    ASSERT_TRUE(MainQueue::runUntil([&] { return open.finished; }, test::loopWaitCeiling));
    // The counts run on from the first two pages: allowed goes from 2 to 3, the others from 0 to
    // 1. This also proves that the page does ask for those images when unfiltered, so the zeros
    // above come from the rules.
    EXPECT_EQ(server.hits("/allowed.gif"), 3);
    EXPECT_EQ(server.hits("/blocked.gif"), 1);
    EXPECT_EQ(server.hits("/tracked.gif"), 1);
}

}  // namespace
}  // namespace orlen
