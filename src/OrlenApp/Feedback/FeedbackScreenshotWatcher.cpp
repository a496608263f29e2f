/*
 * Notices new screenshots by joining two sources: a file monitor on the screenshot folder and the
 * bus names of the screenshot tools. A file event goes through changed and consider into batch_,
 * and an idle turn hands the batch to handleBatch, which may call fire. Name changes on the bus
 * only update whether a tool is around and whether the application was in front when it appeared;
 * handleBatch reads both. start must be called once before anything is seen, and everything here
 * relies on the main loop.
 */
#include "Feedback/FeedbackScreenshotWatcher.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>

#include <gio/gio.h>
#include <glibmm/main.h>

#include "Platform/GObjectOwner.hpp"

namespace orlen {

namespace {

// Minus infinity puts the last event infinitely far back, so the first fire passes the spacing
// test and no tool counts as just gone.
constexpr double neverFired = -std::numeric_limits<double>::infinity();
constexpr gsize sniffBytes = 4096;

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A picture's time (wall seconds): its birth time, else its modification
// time; none when the file is not a regular picture.
std::optional<double> pictureTime(const std::string& path) {
    // Links are not followed, so a symbolic link to a picture is not a regular file and gives no
    // time.
    GObjectOwner<GFile> file(g_file_new_for_path(path.c_str()));
    GObjectOwner<GFileInfo> info(g_file_query_info(
        file.get(), "standard::type,standard::name,time::created,time::created-usec,time::modified,time::modified-usec",
        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
    if (!info || g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR) return std::nullopt;
    // The type from the name and the first bytes, as a file manager reads it.
    char head[sniffBytes];
    // Stays 0 when the file cannot be opened; the type is then guessed from the name alone.
    gsize read = 0;
    if (GObjectOwner<GFileInputStream> in{g_file_read(file.get(), nullptr, nullptr)}) {
        g_input_stream_read_all(G_INPUT_STREAM(in.get()), head, sizeof head, &read, nullptr, nullptr);
    }
    gchar* type = g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(head), read, nullptr);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    const bool image = mime && g_str_has_prefix(mime, "image/");
    g_free(mime);
    g_free(type);
    if (!image) return std::nullopt;
    const char* seconds = G_FILE_ATTRIBUTE_TIME_CREATED;
    const char* micro = G_FILE_ATTRIBUTE_TIME_CREATED_USEC;
    // Not every file system records a birth time. Both attribute names change together, so the
    // microseconds belong to the same time as the seconds.
    if (!g_file_info_has_attribute(info.get(), seconds)) {
        seconds = G_FILE_ATTRIBUTE_TIME_MODIFIED;
        micro = G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC;
    }
    if (!g_file_info_has_attribute(info.get(), seconds)) return std::nullopt;
    // 1700000000 s and 250000 microseconds give 1700000000.25.
    return static_cast<double>(g_file_info_get_attribute_uint64(info.get(), seconds)) +
           g_file_info_get_attribute_uint32(info.get(), micro) / 1e6;
}

}  // namespace

FeedbackScreenshotWatcher::FeedbackScreenshotWatcher(Services services)
    : services_(std::move(services)), helperGoneAt_(neverFired), lastFired_(neverFired) {}

// The idle handlers and bus slots hold this, so they must be gone before the members are.
// Subscriptions exist only if there was a bus, so the loop needs no test for one.
FeedbackScreenshotWatcher::~FeedbackScreenshotWatcher() {
    batchIdle_.disconnect();
    stepIdle_.disconnect();
    if (above_) above_->cancel();
    if (monitor_) monitor_->cancel();
    for (guint id : subscriptions_) services_.bus->signal_unsubscribe(id);
}

// Asks the bus daemon who owns each name, which does not start a tool. The call blocks for up to
// 2000 ms a name, and a failed call counts as no owner.
bool FeedbackScreenshotWatcher::helperIsRunning() const {
    if (!services_.bus) return false;
    for (const char* name : toolNames) {
        GVariant* reply = g_dbus_connection_call_sync(
            services_.bus->gobj(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
            nullptr);
        if (!reply) continue;
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        if (owned) return true;
    }
    return false;
}

// A second call does nothing, which keeps the subscriptions single. The first state of the tools
// is read before any change is reported, so helperMaybeChanged has something to compare with.
void FeedbackScreenshotWatcher::start() {
    if (started_) return;
    started_ = true;
    helperRunning_ = helperIsRunning();
    if (services_.bus) {
        for (const char* name : toolNames) {
            // The name is the match on the signal's first argument, so only changes of that tool's
            // owner arrive. Their contents are ignored, as helperMaybeChanged asks the bus afresh.
            subscriptions_.push_back(services_.bus->signal_subscribe(
                [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&, const Glib::ustring&,
                       const Glib::ustring&, const Glib::ustring&, const Glib::VariantContainerBase&) {
                    helperMaybeChanged();
                },
                "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", name));
        }
    }
    folder_ = services_.screenshotFolder ? services_.screenshotFolder() : std::string();
    // Without a folder no file is watched, though the bus subscriptions stay.
    if (folder_.empty()) return;
    watchFolder(true);
}

// Watches the folder, or, while it does not exist, its nearest existing ancestor. For
// /home/u/Pictures/Screenshots with only /home/u present, it waits on /home/u, moves to Pictures
// once that is made, and ends on Screenshots. atStart is true only for the call from start and
// decides whether the files found are old or new.
void FeedbackScreenshotWatcher::watchFolder(bool atStart) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder_, ec)) {
        std::filesystem::path above = std::filesystem::path(folder_).lexically_normal();
        // Starts at the parent, since the folder itself has just been ruled out. The last test
        // stops at the root, whose parent is itself; a relative path can run out and become empty.
        do {
            above = above.parent_path();
        } while (!above.empty() && !std::filesystem::is_directory(above, ec) && above != above.parent_path());
        if (above.empty() || !std::filesystem::is_directory(above, ec)) return;
        Glib::RefPtr<Gio::FileMonitor> monitor;
        try {
            monitor = Gio::File::create_for_path(above.string())->monitor_directory(Gio::FileMonitorFlags::WATCH_MOVES);
        } catch (const Glib::Error&) {
            return;  // nowhere to wait: no screenshot is ever seen
        }
        // Looked at again on an idle turn: the look may let this monitor go
        // while its signal runs.
        auto stepLater = [this] {
            // Several events before the idle turn lead to one look.
            if (!stepIdle_.connected())
                stepIdle_ = Glib::signal_idle().connect([this] {
                    watchFolder(false);
                    return false;
                });
        };
        // The slot takes its own copy of stepLater, because the local one ends with this call
        // while the monitor lives on.
        monitor->signal_changed().connect([stepLater](const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&,
                                                      Gio::FileMonitor::Event event) {
            using Event = Gio::FileMonitor::Event;
            // Only these events can bring a missing level into being; the rest need no new look.
            if (event == Event::CREATED || event == Event::MOVED_IN || event == Event::RENAMED) stepLater();
        });
        if (above_) above_->cancel();
        above_ = monitor;
        // A level made before the monitor was in place is not told of.
        const auto rest = std::filesystem::path(folder_).lexically_normal().lexically_relative(above);
        // With the example of /home/u above, rest is Pictures/Screenshots and its first part,
        // Pictures, is what gets tested.
        if (!rest.empty() && std::filesystem::is_directory(above / *rest.begin(), ec)) stepLater();
        return;
    }
    auto dir = Gio::File::create_for_path(folder_);
    try {
        // Monitoring begins before the listing, so a file that arrives in between is not lost. It
        // may be both listed and reported.
        monitor_ = dir->monitor_directory(Gio::FileMonitorFlags::WATCH_MOVES);
    } catch (const Glib::Error&) {
        return;  // no folder to watch: no screenshot is ever seen
    }
    if (above_) above_->cancel();
    above_.reset();
    monitor_->signal_changed().connect(sigc::mem_fun(*this, &FeedbackScreenshotWatcher::changed));
    // What is there at the start never counts; what a folder that appeared
    // since holds is new.
    std::vector<std::string> found;
    // A listing that fails part way keeps the names read so far.
    try {
        auto entries = dir->enumerate_children("standard::name", Gio::FileQueryInfoFlags::NOFOLLOW_SYMLINKS);
        while (auto info = entries->next_file()) found.push_back(info->get_name());
    } catch (const Glib::Error&) {
    }
    if (atStart) {
        before_ = std::move(found);
        return;
    }
    for (const std::string& name : found) consider((std::filesystem::path(folder_) / name).string());
}

// Compares the tools as a group: one leaving while another still runs is no change. The
// application's focus is recorded at the moment a tool appears, because the tool may take the
// focus itself afterwards.
void FeedbackScreenshotWatcher::helperMaybeChanged() {
    const bool running = helperIsRunning();
    if (running == helperRunning_) return;
    helperRunning_ = running;
    if (!running)
        helperGoneAt_ = services_.clock->monotonic();
    else
        activeWhenHelperAppeared_ = services_.appActive && services_.appActive();
}

// Decides when a file is complete enough to look at. For a.png written in place, CREATED puts the
// name in created_, and the done hint takes it out and passes the path on; a later done hint for
// the same file finds no name and is ignored, so editing an old picture does not count.
void FeedbackScreenshotWatcher::changed(const Glib::RefPtr<Gio::File>& file, const Glib::RefPtr<Gio::File>& other,
                                        Gio::FileMonitor::Event event) {
    using Event = Gio::FileMonitor::Event;
    const std::string name = file ? file->get_basename() : std::string();
    switch (event) {
        case Event::CREATED:
            if (!has(created_, name)) created_.push_back(name);
            break;
        case Event::CHANGES_DONE_HINT:
            // A file written in place counts once its writer is done.
            if (has(created_, name)) {
                std::erase(created_, name);
                consider(file->get_path());
            }
            break;
        // Moved in from another folder, the file gets no wait for a done hint.
        case Event::MOVED_IN:
            consider(file->get_path());
            break;
        case Event::RENAMED:
            // A tool that writes a temporary name and renames it when done.
            if (other) {
                std::erase(created_, name);
                consider(other->get_path());
            }
            break;
        case Event::DELETED:
        case Event::MOVED_OUT:
            // A later file of the same name is a new one.
            std::erase(created_, name);
            std::erase(before_, name);
            break;
        default:
            break;
    }
}

// picturesSeen_ counts each path that gets this far, including names from before the start and
// files that turn out not to be pictures.
void FeedbackScreenshotWatcher::consider(const std::string& path) {
    ++picturesSeen_;
    const std::string name = std::filesystem::path(path).filename().string();
    if (has(before_, name)) {
        // A name there before start that is written again is not a new screenshot.
        return;
    }
    auto created = pictureTime(path);
    if (!created) return;
    batch_.push_back({path, *created});
    // One idle turn serves the files that have gathered by then, so a burst is judged together.
    if (!batchIdle_.connected())
        batchIdle_ = Glib::signal_idle().connect([this] {
            handleBatch();
            return false;
        });
}

// Judges the gathered files at once and fires at most once for them. The swap empties batch_
// first, so files seen later start a new batch.
void FeedbackScreenshotWatcher::handleBatch() {
    std::vector<Seen> batch;
    batch.swap(batch_);
    // The grace covers a picture that reaches the folder shortly after its tool has left the bus.
    const bool toolAround = helperRunning_ || services_.clock->monotonic() - helperGoneAt_ < toolGrace;
    // With a tool around, the present focus may be the tool's own, so the one recorded at its
    // appearance is used. If the application was not in front, the whole batch is dropped.
    const bool inFront = toolAround ? activeWhenHelperAppeared_ : (services_.appActive && services_.appActive());
    if (!inFront) return;
    const std::string folder = services_.screenshotFolder ? services_.screenshotFolder() : std::string();
    const double now = services_.clock->wall();
    for (const Seen& seen : batch) {
        const std::string parent = std::filesystem::path(seen.path).parent_path().lexically_normal().string();
        // A comparison of text: the folder must come normalised and without a trailing slash, as
        // "/home/u/Shots/" would not equal "/home/u/Shots". The folder is asked for again here, so
        // a changed setting applies at once.
        if (parent != folder) continue;
        const double age = now - seen.created;
        // The age can be negative when the file's time is slightly ahead of the clock: now 1000.0
        // and created 1000.2 give -0.2, which passes if newest is at least 0.2.
        if (age >= -newest && age <= oldest) {
            fire();
            return;
        }
    }
}

// Spacing is measured on the monotonic clock, so setting the wall clock does not disturb it. A
// call that comes too soon leaves lastFired_ alone and does not lengthen the wait.
void FeedbackScreenshotWatcher::fire() {
    const double now = services_.clock->monotonic();
    if (now - lastFired_ <= spacing) return;
    lastFired_ = now;
    if (services_.onScreenshot) services_.onScreenshot();
}

}  // namespace orlen
