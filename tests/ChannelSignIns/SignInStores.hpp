#pragma once
// One computer's channel stores for the sign-in tests: each store named by a
// prefix and its channel, with the capture and restore over them and a window
// to show their pages in; and whether a store's local storage holds a key.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <sqlite3.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelSignIns/ChannelJarRead.hpp"
#include "ChannelSignIns/ChannelSignIns.hpp"
#include "Channels/ChannelSessions.hpp"
#include "Channels/ChannelTestSupport.hpp"
#include "Channels/PageViews/PageTestSupport.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/MainQueue.hpp"
#include "SignInData/WebKitOrigin.hpp"
#include "SignInSync/SignInProvenance.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace fs = std::filesystem;

// Whether the store's local-storage database of `origin` holds the key yet.
inline bool storeHolds(const fs::path& store, const WebKitOrigin& origin, const std::string& key) {
    auto salt = AtomicFile::read(store / "storage" / "salt");
    if (!salt) return false;
    std::string name = WebKitOrigin::folderName(origin, asBytes(*salt));
    fs::path database = store / "storage" / name / name / "LocalStorage" / "localstorage.sqlite3";
    sqlite3* db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        std::string sql = "SELECT count(*) FROM ItemTable WHERE key='" + key + "'";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            found = sqlite3_column_int(s, 0) > 0;
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return found;
}

// The page pool of a test: tells the test which store's pages must go.
struct PagesTold : StorePages {
    explicit PagesTold(std::function<void(const std::string&)> told = {}) : told(std::move(told)) {}
    void releaseStore(const std::string& store) override {
        if (told) told(store);
    }
    std::function<void(const std::string&)> told;
};

// One computer's channel stores, each store named by a prefix and its channel.
struct Computer {
    Computer(const std::string& prefix, Defaults& defaults, std::shared_ptr<Clock> clock,
             std::function<void(const std::string&)> release = {})
        : release(std::move(release)),
          sessions({folder / "WebsiteData", folder / "cache",
                    [prefix](const Channel& c) { return prefix + "-" + c.storeChannelID(); }}),
          jarRead(sessions, [](double s, std::function<void()> fn) { return MainQueue::after(s, std::move(fn)); }),
          provenance(defaults, [](const std::string& id) { return id; }, clock),
          presence(defaults, {}, {{}, std::make_shared<ManualClock>()}),
          signIns({sessions, jarRead, defaults, provenance, presence, this->release, test::freshFolder("staging"),
                   prefix + "-host", clock}) {}

    // A shown page of `channel`'s store at `url`, loaded.
    WebKitWebView* open(const Channel& channel, const std::string& url) {
        auto* web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", sessions.session(channel), nullptr));
        host.put(web);
        webkit_web_view_load_uri(web, url.c_str());
        EXPECT_TRUE(test::waitLoaded(web, url)) << url;
        return web;
    }
    void close() { host.take(); }
    // Whether `channel`'s jar holds a cookie named `name`, waiting up to a
    // minute: a page's document.cookie reaches the store's network process a
    // moment after the page's script has returned.
    bool jarGets(const Channel& channel, const std::string& name) {
        struct Ask {
            bool pending = false;
            bool found = false;
        };
        auto ask = std::make_shared<Ask>();
        const std::string identifier = sessions.identifier(channel);
        return MainQueue::runUntil(
            [&] {
                if (!ask->found && !ask->pending) {
                    ask->pending = true;
                    jarRead.cookies(identifier, [ask, name](ChannelJarRead::Cookies cookies) {
                        ask->pending = false;
                        ask->found = std::any_of(cookies.begin(), cookies.end(), [&](auto& c) { return c.name == name; });
                    });
                }
                return ask->found;
            },
            60);
    }

    PagesTold release;
    fs::path folder = test::freshFolder("computer");
    ChannelSessions sessions;
    ChannelJarRead jarRead;
    SignInProvenance provenance;
    ChannelPresence presence;
    ChannelSignIns signIns;
    test::PageHostWindow host;
};

}  // namespace orlen
