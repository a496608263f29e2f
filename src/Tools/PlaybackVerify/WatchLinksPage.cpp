#include "PlaybackVerify/WatchLinksPage.hpp"

#include <cmath>
#include <vector>

#include "ChannelModel/ChannelStorePartition.hpp"
#include "Channels/ChannelWebView.hpp"
#include "I18n/CaseMapping.hpp"
#include "Platform/Timeline.hpp"
#include "Playback/PlaybackScripts.hpp"
#include "Playback/ProbeWebView.hpp"

namespace orlen {

using Found = WatchLinks::Found;

// One page read. Only the reader's slot keeps it (and through it its view)
// alive, apart from a page evaluation in flight, whose answer holds it until
// it runs; the view's signals and the timers hold it weakly.
class WatchLinksPage::Delegate : public std::enable_shared_from_this<Delegate> {
public:
    using Slot = std::shared_ptr<std::shared_ptr<Delegate>>;

    Delegate(std::weak_ptr<std::shared_ptr<Delegate>> slot, std::shared_ptr<Timeline> time,
             std::unique_ptr<ProbeWebView> view, WatchLinkRules::Rule rule, Found found, WatchLinks::Progress progress,
             WatchLinks::Completion completion)
        : slot_(std::move(slot)),
          time_(std::move(time)),
          view_(std::move(view)),
          rule_(std::move(rule)),
          found_(std::move(found)),
          progress_(std::move(progress)),
          completion_(std::move(completion)) {}

    ~Delegate() {
        for (auto& t : timers_) t.cancel();
        for (gulong h : handlers_) g_signal_handler_disconnect(view_->web(), h);
        // The view may be going from inside one of its own signals: it goes
        // on the loop's next turn.
        std::shared_ptr<ProbeWebView> view(std::move(view_));
        MainQueue::post([view] {});
    }

    // Arms the 60 s limit and follows the view's loads.
    void start(const std::string& address) {
        std::weak_ptr<Delegate> weak = weak_from_this();
        timers_.push_back(time_->after(limitSeconds, [weak] {
            auto d = weak.lock();
            if (!d || d->done_) return;
            d->found_.note = "timed out after 60 s with no usable page";
            d->finish();
        }));
        struct Hold {
            std::weak_ptr<Delegate> delegate;
        };
        auto changed = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            auto d = static_cast<Hold*>(data)->delegate.lock();
            if (!d || d->done_ || event != WEBKIT_LOAD_FINISHED) return;
            // The FINISHED that follows a failure is no page.
            if (std::exchange(d->failed_, false)) return;
            d->finishedLoad();
        };
        auto failedLoad = +[](WebKitWebView*, WebKitLoadEvent event, gchar*, GError* error, gpointer data) -> gboolean {
            auto d = static_cast<Hold*>(data)->delegate.lock();
            if (!d || d->done_) return FALSE;
            d->failed_ = true;
            const std::string description = error ? error->message : "";
            d->found_.note = (event == WEBKIT_LOAD_COMMITTED ? "navigation failed: " : "navigation failed before loading: ") +
                             description;
            d->finish();
            // Handled: no error page is loaded in its place.
            return TRUE;
        };
        auto free = +[](gpointer data, GClosure*) { delete static_cast<Hold*>(data); };
        WebKitWebView* web = view_->web();
        handlers_.push_back(
            g_signal_connect_data(web, "load-changed", G_CALLBACK(changed), new Hold{weak}, free, GConnectFlags(0)));
        handlers_.push_back(
            g_signal_connect_data(web, "load-failed", G_CALLBACK(failedLoad), new Hold{weak}, free, GConnectFlags(0)));
        webkit_web_view_load_uri(web, address.c_str());
    }

    void finishedLoad() {
        const char* uri = webkit_web_view_get_uri(view_->web());
        found_.finalURL = uri ? uri : "";
        if (signInAddress(found_.finalURL)) {
            found_.note = "NOT SIGNED IN: redirected to " + found_.finalURL;
            return finish();
        }
        progress_("loaded, waiting for the rows to build");
        pollForRows(0);
    }

    // The rows are drawn by the page's own scripts after the load: links are
    // counted until there are enough, or the tries run out.
    void pollForRows(int attempt) {
        if (done_) return;
        std::weak_ptr<Delegate> weak = weak_from_this();
        timers_.push_back(time_->after(attempt == 0 ? firstPoll : laterPolls, [weak, attempt] {
            auto d = weak.lock();
            if (!d || d->done_) return;
            d->progress_("looking for rows (try " + std::to_string(attempt + 1) + ")");
            ChannelWebView::callAsync(d->view_->web(), "return document.querySelectorAll('a[href]').length;", nullptr,
                                      [weak, attempt](const ChannelWebView::ScriptAnswer& answer) {
                                          auto d = weak.lock();
                                          if (!d || d->done_) return;
                                          d->counted(attempt, anchors(answer));
                                      });
        }));
    }

    void counted(int attempt, long long count) {
        if (count < enoughAnchors && attempt + 1 < tries) return pollForRows(attempt + 1);
        progress_("reading the links (" + std::to_string(count) + " anchors after " + std::to_string(attempt + 1) +
                  " tries)");
        readBack();
    }

    // The page silenced, then its links harvested; the answers hold the read.
    void readBack() {
        auto self = shared_from_this();
        ChannelWebView::callAsync(view_->web(), PlaybackScripts::text(PlaybackScripts::watchLinksMute), nullptr,
                                  [self](const ChannelWebView::ScriptAnswer&) {
                                      if (self->done_) return;
                                      ChannelWebView::callAsync(
                                          self->view_->web(), PlaybackScripts::text(PlaybackScripts::watchLinksHarvest),
                                          nullptr, [self](const ChannelWebView::ScriptAnswer& answer) {
                                              if (self->done_) return;
                                              const std::optional<std::string> error =
                                                  answer.error.empty() ? std::nullopt
                                                                       : std::optional<std::string>(answer.error);
                                              WatchLinks::takeHarvest(self->found_, self->rule_, answer.string(), error);
                                              self->finish();
                                          });
                                  });
    }

    void finish() {
        if (done_) return;
        done_ = true;
        auto self = shared_from_this();
        for (auto& t : timers_) t.cancel();
        if (found_.stage != "timed out") found_.stage = "done";
        webkit_web_view_stop_loading(view_->web());
        // Only this read's own end lets the slot go: an abandoned read that
        // ends late leaves the next leg's alone.
        if (auto slot = slot_.lock(); slot && slot->get() == this) slot->reset();
        auto completion = std::move(completion_);
        if (completion) completion(found_);
    }

private:
    static long long anchors(const ChannelWebView::ScriptAnswer& answer) {
        if (!answer.error.empty() || !answer.text || answer.isString) return 0;
        char* end = nullptr;
        double value = std::strtod(answer.text->c_str(), &end);
        if (end == answer.text->c_str() || *end != '\0' || !std::isfinite(value)) return 0;
        return static_cast<long long>(value);
    }

    std::weak_ptr<std::shared_ptr<Delegate>> slot_;
    std::shared_ptr<Timeline> time_;
    std::unique_ptr<ProbeWebView> view_;
    WatchLinkRules::Rule rule_;
    Found found_;
    WatchLinks::Progress progress_;
    WatchLinks::Completion completion_;
    bool done_ = false;
    bool failed_ = false;
    std::vector<MainQueue::Timer> timers_;
    std::vector<gulong> handlers_;
};

WatchLinksPage::WatchLinksPage(Setup setup) : setup_(std::move(setup)) {}

WatchLinksPage::~WatchLinksPage() {
    if (slot_) slot_->reset();
}

bool WatchLinksPage::signInAddress(const std::string& address) {
    const std::string lowered = unicode::lower(address);
    for (const char* marker : {"/login", "/signin", "/sign-in", "/auth", "/welcome"})
        if (lowered.find(marker) != std::string::npos) return true;
    return false;
}

void WatchLinksPage::fetch(const std::string& id, WatchLinks::Progress progress, WatchLinks::Completion completion) {
    Found found;
    found.channel = id;
    auto rule = WatchLinkRules::rules(id);
    if (!rule) {
        found.note = "no watch-link rule for " + id;
        return completion(found);
    }
    found.page = rule->page;
    const std::string address = setup_.address ? setup_.address(*rule) : rule->page;
    auto channel = setup_.channel ? setup_.channel(id) : std::nullopt;
    if (!channel || !g_uri_is_valid(rule->page.c_str(), G_URI_FLAGS_NONE, nullptr) ||
        !g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        found.note = "no such channel in the catalog";
        return completion(found);
    }

    // The control reads in a store that keeps nothing (ProbeWebView's own
    // ephemeral one), so it leaves no store behind.
    WebKitNetworkSession* session = nullptr;
    if (setup_.freshJar) {
        const std::string uuid = ChannelStorePartition::randomUUID();
        if (setup_.trace)
            setup_.trace("  " + id + ": CONTROL, a fresh jar (" + uuid.substr(0, 8) + "): expect NOT SIGNED IN");
    } else if (setup_.session) {
        session = setup_.session(*channel);
    }
    ProbeWebView::Options options;
    options.context = setup_.context;
    options.session = session;
    options.userAgent = setup_.userAgent;
    const auto kept = session ? kept_.find(session) : kept_.end();
    if (kept != kept_.end()) options.related = kept->second.get();
    auto view = std::make_unique<ProbeWebView>(setup_.host, options);
    if (session && kept == kept_.end()) {
        // The store's first read of the run: its view is the one the store's
        // later reads are related to. Once its read is over its page is
        // blanked, so nothing of it runs on while it only keeps the process.
        auto first = GObjectRef<WebKitWebView>::retain(view->web());
        kept_.emplace(session, first);
        completion = [first, completion = std::move(completion)](Found f) {
            webkit_web_view_load_uri(first.get(), "about:blank");
            if (completion) completion(std::move(f));
        };
    }

    progress("loading");
    // The slot is shared with the read so that it can let itself go.
    if (!slot_) slot_ = std::make_shared<std::shared_ptr<Delegate>>();
    auto delegate = std::make_shared<Delegate>(slot_, setup_.time, std::move(view), *rule, std::move(found),
                                               std::move(progress), std::move(completion));
    // A read held before (an abandoned leg's) goes now.
    *slot_ = delegate;
    delegate->start(address);
}

}  // namespace orlen
