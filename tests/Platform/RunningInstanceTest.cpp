// A second launch meeting the running copy: the ids and paths it derives, and
// the hand-over itself against a real GApplication on the session bus
// (the test program runs inside dbus-run-session).
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "Platform/MainQueue.hpp"
#include "Platform/RunningInstance.hpp"

namespace orlen {
namespace {

TEST(RunningInstance, IdsPathsAndUris) {
    EXPECT_EQ(RunningInstance::applicationID(false, std::string("/tmp/a"), 7), "com.marivone.orlen");
    auto a = RunningInstance::applicationID(true, std::string("/tmp/a"), 7);
    EXPECT_EQ(a.rfind("com.marivone.orlen.test.h", 0), 0u) << a;
    EXPECT_EQ(a, RunningInstance::applicationID(true, std::string("/tmp/a"), 8)) << "one folder, one copy";
    EXPECT_NE(a, RunningInstance::applicationID(true, std::string("/tmp/b"), 7));
    EXPECT_NE(RunningInstance::applicationID(true, std::nullopt, 7), RunningInstance::applicationID(true, std::nullopt, 8));
    EXPECT_TRUE(g_dbus_is_name(a.c_str()));

    struct Case {
        std::string id, path;
    };
    for (const Case& c : std::vector<Case>{{"com.marivone.orlen", "/com/marivone/orlen"},
                                           {"com.marivone.orlen.test.h00ff", "/com/marivone/orlen/test/h00ff"},
                                           {"org.example.my-app", "/org/example/my_app"}})
        EXPECT_EQ(RunningInstance::objectPath(c.id), c.path) << c.id;

    EXPECT_EQ(RunningInstance::uriOf("/tmp/a film.mkv"), "file:///tmp/a%20film.mkv");
    EXPECT_EQ(RunningInstance::uriOf("https://example.invalid/a.mp4"), "https://example.invalid/a.mp4");
    EXPECT_EQ(RunningInstance::uriOf("orlen://open/channel"), "orlen://open/channel");
    auto relative = RunningInstance::uriOf("film.mkv");
    GFile* file = g_file_new_for_uri(relative.c_str());
    gchar* path = g_file_get_path(file);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::current_path() / "film.mkv");
    g_free(path);
    g_object_unref(file);
}

// With no copy on the bus nothing is started for the name and the launch is
// told to go on itself; with one, the copy's open handler gets the URIs.
TEST(RunningInstance, HandsFilesToTheCopyOnTheBus) {
    const std::string id = "com.marivone.orlen.test.hrunninginstance" + std::to_string(::getpid());
    std::string why;
    EXPECT_FALSE(RunningInstance::open(id, {"file:///tmp/a.mkv"}, {}, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(RunningInstance::open(id, {}, {}, &why)) << "nothing to hand over";

    GApplication* app = g_application_new(id.c_str(), G_APPLICATION_HANDLES_OPEN);
    std::vector<std::string> opened;
    g_signal_connect(app, "open", G_CALLBACK(+[](GApplication*, GFile** files, gint count, gchar*, gpointer data) {
                         auto* out = static_cast<std::vector<std::string>*>(data);
                         for (gint i = 0; i < count; ++i) {
                             gchar* uri = g_file_get_uri(files[i]);
                             out->push_back(uri);
                             g_free(uri);
                         }
                     }),
                     &opened);
    GError* error = nullptr;
    ASSERT_TRUE(g_application_register(app, nullptr, &error)) << (error ? error->message : "");
    ASSERT_FALSE(g_application_get_is_remote(app));

    // The call waits for the copy's answer, which this thread's main loop
    // gives: the launch's side runs on a thread of its own.
    std::atomic<int> result{-1};
    std::thread launch([&] {
        result = RunningInstance::open(id, {"file:///tmp/a%20film.mkv", "https://example.invalid/b.mp4"},
                                       {{"DESKTOP_STARTUP_ID", "orlen-test-1"}})
                     ? 1
                     : 0;
    });
    EXPECT_TRUE(MainQueue::runUntil([&] { return result.load() >= 0 && opened.size() >= 2; }, 30));
    launch.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(opened, (std::vector<std::string>{"file:///tmp/a%20film.mkv", "https://example.invalid/b.mp4"}));
    g_object_unref(app);
}

}  // namespace
}  // namespace orlen
