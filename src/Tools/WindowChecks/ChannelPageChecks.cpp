/*
 * Carries out page checks on the channel's web view and writes what it finds as text reports.
 * run() sends each step to its method: the launching step stores a Verification under its dispatch
 * number, and the later steps with that number add their lines to it, so launching has to come
 * first. The key check keeps a separate KeySpace run and waits for a playing video before it
 * presses anything. Work moves on through script answers and timers that share the run by pointer,
 * which keeps it alive after the map has let it go.
 */
#include "WindowChecks/ChannelPageChecks.hpp"

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include "ChannelModel/ChannelState.hpp"
#include "Channels/PageOnScreen.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/KeySink.hpp"
#include "Shell/VerificationHooks.hpp"
#include "Television/ExtDisplayProbe.hpp"
#include "WindowChecks/LibraryPlayCheck.hpp"

namespace orlen {

namespace {
using Ref = GObjectRef<WebKitWebView>;

std::optional<std::string> pageVariable(const VerificationHooks& frame, const char* name) { return frame.value(name); }

// Gives the name of the GObject type, not of the C++ class; "nil" stands for no focused widget.
std::string focusTypeName(Gtk::Widget* widget) { return widget ? G_OBJECT_TYPE_NAME(widget->gobj()) : "nil"; }

// The value of MainWindowHooksVerify::urlVariable when it reads as an address.
std::optional<std::string> address(const VerificationHooks& frame) {
    auto url = pageVariable(frame, MainWindowHooksVerify::urlVariable);
    // g_uri_is_valid accepts absolute addresses only, so a text without a scheme is treated like
    // an unset variable.
    if (!url || !g_uri_is_valid(url->c_str(), G_URI_FLAGS_NONE, nullptr)) return std::nullopt;
    return url;
}
}  // namespace

// The lines and the page of one verification, shared by its steps. The text only grows, and each
// report is made from all of it.
struct ChannelPageChecks::Verification {
    Channel channel;
    std::string text;  // after the "channel=" line
    Ref page;
    bool taken = false;
    // The page of the run: the one on screen the first time one is needed.
    WebKitWebView* take(const PageOnScreen& onScreen) {
        // With no page on screen nothing is settled, so a later step can still take one. Once
        // taken, the page stays the same even if another comes on screen, and the readings of one
        // run can be compared.
        if (!taken && onScreen.page()) {
            page = Ref::retain(onScreen.page());
            taken = true;
        }
        return page.get();
    }
};

// The key check's own run. Its text includes the "channel=" line, unlike that of a Verification,
// where write() adds it.
struct ChannelPageChecks::KeySpace {
    Channel channel;
    std::string text;
    Ref page;
};

// Gives the script's string, or "ERR " with the error; an answer with neither reads "ERR nil".
// tryPlay relies on this, since a failed script then never starts with "clicked".
std::string ChannelPageChecks::text(const Answer& a) {
    if (auto s = a.string()) return *s;
    return "ERR " + (a.error.empty() ? std::string("nil") : a.error);
}

std::string ChannelPageChecks::orNil(const Answer& a) { return a.string().value_or("nil"); }

std::string ChannelPageChecks::valueOrNil(const Answer& a) { return a.text.value_or("nil"); }

// Works on the probe's JSON as plain text: {"paused":false,"ready":4} plays, while the same with
// "ready":1 does not. An empty probe lacks the first part and so counts as not playing.
bool ChannelPageChecks::plays(const std::string& probe) {
    return probe.contains("\"paused\":false") && !probe.contains("\"ready\":0") && !probe.contains("\"ready\":1");
}

// Splits at commas and drops empty pieces: "d,,s" gives d and s. The result is never empty, which
// pressKeys needs to find the time of its last key; an empty value gives one empty name, which is
// pressed as the space bar.
std::vector<std::string> ChannelPageChecks::keyNames(const std::string& value) {
    std::vector<std::string> names;
    std::size_t from = 0;
    // The bound includes the size so that a trailing comma is handled: for "d," the second round
    // starts at 2, where substr still gives an empty piece.
    while (from <= value.size()) {
        const auto comma = value.find(',', from);
        const auto piece = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!piece.empty()) names.push_back(piece);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (names.empty()) names.push_back(value);
    return names;
}

// The name for the report. A name other than d, s or f stands for the space bar, so "x" is
// reported as "Space"; keysym has to keep to the same choice or the report would name a key that
// was not pressed.
std::string ChannelPageChecks::reported(const std::string& name) {
    return name == "d" || name == "s" || name == "f" ? name : "Space";
}

// The same choice as reported(), but with the lower-case name that is handed to the key sink.
std::string ChannelPageChecks::keysym(const std::string& name) {
    return name == "d" || name == "s" || name == "f" ? name : "space";
}

// Collects up to twelve different links whose address fits one of the patterns, in page order. It
// tests the resolved href, so relative links fit too and two spellings of one address count once.
const char* ChannelPageChecks::harvestScript() {
    return R"JS((function () {
  var patterns = [/\/watch\/\d+/, /\/play\//, /\/video\/watch\//, /\/watch\/playback\//, /\/watch\/asset\//,
    /\/watch\/[A-Z0-9]{6,}/, /\/shows\/[^/]+\/video\//, /\/detail\/[A-Z0-9]{8,}/, /\/episode\//, /\/movie\//,
    /watch\?v=/, /\/browse\/entity-/, /\/series\//, /\/movies\/|\/tv-shows\//];
  var taken = [], seen = new Set();
  var links = document.querySelectorAll('a[href]');
  for (var i = 0; i < links.length && taken.length < 12; i++) {
    var href = links[i].href;
    if (seen.has(href)) continue;
    for (var j = 0; j < patterns.length; j++) {
      if (patterns[j].test(href)) { seen.add(href); taken.push(href); break; }
    }
  }
  return JSON.stringify({url: location.href, title: document.title, links: taken});
})())JS";
}

// Clicks the first element found by the first selector that finds one, so the order of the list is
// its preference. A selector or click that throws is noted and the next one is tried. Without a
// click it answers "none" with the labels found among the first 14 buttons and links, so the
// report shows what the page offered instead.
const char* ChannelPageChecks::playClickScript() {
    return R"JS((function () {
  var selectors = ['[aria-label^="Play"]', '[aria-label*="Play"]', '[aria-label*="Watch now"]',
    '[aria-label*="Resume"]', '[data-testid*="play"]', '[data-testid*="watch"]', 'a[href*="/watch/playback/vod/"]',
    'a[href*="autoplay=1"]', 'button[class*="play"]', '.play-button', '[data-automation-id*="play"]'];
  var threw = [];
  for (var i = 0; i < selectors.length; i++) {
    try {
      var el = document.querySelector(selectors[i]);
      if (el) { el.click(); return 'clicked ' + selectors[i]; }
    } catch (e) { threw.push(selectors[i] + ': ' + ((e && e.message) || e)); }
  }
  var out = 'none';
  if (threw.length) out += ' threw=' + threw.join('|');
  var labels = [];
  var buttons = Array.prototype.slice.call(document.querySelectorAll('button, [role=button], a[href]'), 0, 14);
  buttons.forEach(function (b) {
    var label = (b.getAttribute('aria-label') || b.textContent || '').trim().replace(/\s+/g, ' ').slice(0, 40);
    if (label) labels.push(label);
  });
  return out + ' buttons=' + JSON.stringify(labels);
})())JS";
}

// Describes a page whose video never played: the probe's state, the frames, signs of a login and
// the start of the text. The lengths are cut so that one page cannot flood the report.
const char* ChannelPageChecks::diagnosisScript() {
    return R"JS((function () {
  var frames = Array.prototype.map.call(document.querySelectorAll('iframe'), function (f) {
    return String(f.src || f.getAttribute('src') || '(no src)').slice(0, 90);
  });
  return JSON.stringify({
    best: window.__orlenProbeBest(),
    asked: window.__orlenProbeAsk(),
    answers: (window.__orlenProbeAnswers || []).length || 0,
    frames: frames,
    signedOut: !!document.querySelector('a[href*="/login"], button[data-t="login"], a[href*="sso"]'),
    body: (document.body ? document.body.innerText : '').replace(/\s+/g, ' ').slice(0, 220)
  });
})())JS";
}

// Sends the control a made-up mouseenter, so the real pointer need not move. Such an event does
// not bubble by default, so a plain listener has to sit on this very element to hear it.
const char* ChannelPageChecks::hoverScript() {
    return R"JS((function () {
  var el = document.querySelector('div[style*="2147483647"]');
  if (!el) return 'no control';
  el.dispatchEvent(new MouseEvent('mouseenter'));
  return 'hovered';
})())JS";
}

ChannelPageChecks::ChannelPageChecks(Parts parts) : p_(std::move(parts)) {}
ChannelPageChecks::~ChannelPageChecks() { *alive_ = false; }

// Timers can fire after this object is gone. The weak pointer does not keep it alive, and fn,
// which usually holds `this`, is dropped once it has expired.
void ChannelPageChecks::after(double seconds, std::function<void()> fn) {
    p_.frame.after(seconds, [alive = std::weak_ptr(alive_), fn = std::move(fn)] {
        if (!alive.expired()) fn();
    });
}

void ChannelPageChecks::run(const MainWindowHooksVerify::Entry& e, const std::optional<Channel>& channel) {
    using S = MainWindowHooksVerify::Step;
    // Handled before the channel is asked for, because the library check runs without one.
    if (e.step == S::libraryPlayback) {
        p_.library.run();
        return;
    }
    if (!channel) return;
    if (e.step == S::channelLaunching) return launch(e.dispatch, *channel);
    // The channel verification this step belongs to (rows 13 and 14 only).
    std::shared_ptr<Verification> run;
    if (e.row == 13 || e.row == 14)
        if (auto it = verifications_.find(e.dispatch); it != verifications_.end()) run = it->second;
    // A step without a stored run leaves `run` null: the open step then still opens the channel,
    // while the play and snapshot steps do nothing.
    switch (e.step) {
        case S::channelOpenStep: openStep(*channel, run); return;
        case S::keySpace: keySpace(*channel); return;
        case S::findWatch: findWatch(*channel); return;
        case S::playPresser:
            if (run) pressPlay(run);
            return;
        case S::playScript:
            if (run) tryPlay(run, 0);
            return;
        case S::channelSnapshot:
            if (run) {
                verifications_.erase(e.dispatch);  // its last step: the run keeps itself
                probeAndKeys(run);
            }
            return;
        default: return;
    }
}

// --- the channel-open step ---

void ChannelPageChecks::openStep(const Channel& channel, std::shared_ptr<Verification> run) {
    // The channel is opened even when no address is given; the address is loaded over it later.
    p_.channels.open(channel);
    auto url = address(p_.frame);
    if (!url) return;
    // Only added to the text here; it reaches the report with the run's next write.
    if (run) run->text += "url=" + *url + "\n";
    after(urlAfter, [this, url = *url] {
        // The page is asked for when the timer fires, not before, so the load goes to the one on
        // screen by then, if there is one.
        if (WebKitWebView* page = p_.page.page()) ChannelWebView::load(page, url, urlLimit);
    });
}

// --- the key-space check ---

void ChannelPageChecks::writeKeySpace(const KeySpace& run) const { p_.frame.writeReport(keySpaceTopic, run.text); }

// Waits for the video to play, reads the key record once, presses the keys and reads the results.
// Where it cannot measure, it says so with a "NOT MEASURED" line rather than giving a reading, and
// those endings write "state=done" as the full one does.
void ChannelPageChecks::keySpace(const Channel& channel) {
    auto run = std::make_shared<KeySpace>(KeySpace{channel, {}, {}});
    run->text = "channel=" + channel.id + " url=" + pageVariable(p_.frame, MainWindowHooksVerify::urlVariable).value_or("(landing)") + "\n";
    WebKitWebView* page = p_.page.page();
    // mainWindow may be an empty function or may return null, so both are checked before a window
    // is counted on.
    if (!page || !p_.mainWindow || !p_.mainWindow()) {
        run->text += "NOT MEASURED: no tile or no window\nstate=done\n";
        writeKeySpace(*run);
        return;
    }
    // Held for the whole run: the scripts below run over many seconds, and the page on screen may
    // change meanwhile.
    run->page = Ref::retain(page);
    awaitPlaying(run, playTries, [this, run](std::optional<std::string> probe) {
        if (!probe) {
            // A space bar pressed on a paused video would start it, so the run ends here with a
            // diagnosis in place of a misleading toggle.
            ChannelWebView::evaluate(run->page.get(), diagnosisScript(), [this, run](const Answer& a) {
                run->text += "NOT MEASURED: the video never played (a wall, or autoplay refused), so a\n"
                             "single toggle here would prove nothing. probe=" +
                             orNil(a) + "\nstate=done\n";
                writeKeySpace(*run);
            });
            return;
        }
        run->text += "before=" + *probe + "\n";
        // pressKeys does not use the answer; starting it from here puts this read before the first
        // key.
        ChannelWebView::evaluate(run->page.get(), "window.__orlenKeyRead(true)",
                                 [this, run](const Answer& a) { pressKeys(run, valueOrNil(a)); });
    });
}

// Asks, waits, reads, and repeats until the video plays or the tries run out. `then` gets the
// playing probe, or nothing. The count is of repeats: 2 tries make up to three readings, and 0
// still makes one.
void ChannelPageChecks::awaitPlaying(std::shared_ptr<KeySpace> run, int tries,
                                     std::function<void(std::optional<std::string>)> then) {
    std::weak_ptr<bool> alive = alive_;
    ChannelWebView::evaluate(run->page.get(), "window.__orlenProbeAsk()", [=, this](const Answer&) {
        if (alive.expired()) return;
        // The answer to the ask itself is ignored; what it brings in is read with __orlenProbeBest
        // after this pause.
        after(probeSettle, [=, this] {
            ChannelWebView::evaluate(run->page.get(), "window.__orlenProbeBest()", [=, this](const Answer& a) {
                if (alive.expired()) return;
                const std::string probe = a.string().value_or("");
                if (plays(probe)) return then(probe);
                if (tries < 1) return then(std::nullopt);
                after(probeEvery, [=, this] { awaitPlaying(run, tries - 1, then); });
            });
        });
    });
}

// Sets every press and reading on timers counted from now: the keys at pressAt(0) to pressAt(n -
// 1), the optional hold and hover after the last key, the final readings at readingsAt(n).
void ChannelPageChecks::pressKeys(std::shared_ptr<KeySpace> run, const std::string&) {
    const auto names = keyNames(pageVariable(p_.frame, MainWindowHooksVerify::keySpaceVariable).value_or(""));
    const int n = int(names.size());
    std::string pressed;
    for (const auto& name : names) pressed += (pressed.empty() ? "" : " then ") + reported(name);
    run->text += "pressed=" + pressed + "\n";
    Gtk::Window* window = p_.mainWindow ? p_.mainWindow() : nullptr;
    // Noted before the first press, so the report tells which widget had the focus when the keys
    // were set up.
    run->text += "firstResponder=" + focusTypeName(window ? window->get_focus() : nullptr) + "\n";
    std::string error;
    // The factory may be missing, or may give no sink; either way the run ends without a press.
    std::shared_ptr<KeySink> keys = p_.keys ? p_.keys(&error) : nullptr;
    if (!keys) {
        run->text += "NOT MEASURED: no synthetic keys on this display\nstate=done\n";
        writeKeySpace(*run);
        return;
    }
    // Each timer holds the key sink by shared pointer, so it lasts until the last key has been
    // pressed.
    for (int i = 0; i < n; ++i)
        after(pressAt(i), [this, keys, sym = keysym(names[i])] {
            // The key goes to the focused window: the main window comes forward first.
            if (Gtk::Window* window = p_.mainWindow ? p_.mainWindow() : nullptr)
                AppActivation::activate(G_OBJECT(window->gobj()));
            keys->press(sym, {});
        });
    const double last = pressAt(n - 1);
    // Hold and hover are due at the same moment and add their lines as their answers arrive, so
    // their order is not fixed. A line is in the report only if it arrives before the final write.
    if (pageVariable(p_.frame, MainWindowHooksVerify::holdVariable) == "1")
        after(last + holdAfter, [this, run] {
            ChannelWebView::evaluate(run->page.get(), "window.__orlenSpeedHold()",
                                     [run](const Answer& a) { run->text += "hold=" + valueOrNil(a) + "\n"; });
        });
    if (pageVariable(p_.frame, MainWindowHooksVerify::hoverVariable) == "1")
        after(last + holdAfter, [this, run] {
            ChannelWebView::evaluate(run->page.get(), hoverScript(),
                                     [run](const Answer& a) { run->text += "hover=" + orNil(a) + "\n"; });
        });
    // Each script starts from the answer of the one before, so ring, probe and toggles are read in
    // that order and the report is written after the last.
    after(readingsAt(n), [this, run] {
        WebKitWebView* page = run->page.get();
        ChannelWebView::evaluate(page, "window.__orlenKeyRead(false)", [this, run, page](const Answer& ring) {
            run->text += "ring=" + orNil(ring) + "\n";
            ChannelWebView::evaluate(page, "window.__orlenProbe()", [this, run, page](const Answer& probe) {
                // String() turns a counter into text. A page that does not define the counter
                // answers "no decoy here", which keeps a missing counter apart from a count of 0.
                ChannelWebView::evaluate(
                    page, "String(window.__pageToggles === undefined ? 'no decoy here' : window.__pageToggles)",
                    [this, run, probed = orNil(probe)](const Answer& toggles) {
                        run->text += "after=" + probed + "\npageHandlerFired=" + orNil(toggles) + "\nstate=done\n";
                        writeKeySpace(*run);
                    });
            });
        });
    });
}

// --- the find-watch check ---

void ChannelPageChecks::findWatch(const Channel& channel) {
    WebKitWebView* page = p_.page.page();
    if (!page) return;
    // The callback takes a copy of the channel's id, since the channel is only a reference of this
    // call. A failed script still gives a report, with its "ERR" line.
    ChannelWebView::evaluate(page, harvestScript(), [this, id = channel.id](const Answer& a) {
        p_.frame.writeReport(linksTopic, "channel=" + id + "\n" + text(a) + "\nstate=done\n");
    });
}

// --- the channel verification ---

void ChannelPageChecks::write(const Verification& run) const {
    // Hands over the whole text so far, not just the newest line, with the channel line put in
    // front each time.
    p_.frame.writeReport(verifyTopic, "channel=" + run.channel.id + "\n" + run.text);
}

// Starts a run and stores it for the steps that follow; an earlier run under the same dispatch
// number is replaced. The "state=launching" line is not part of the run's text, so later writes do
// not carry it.
void ChannelPageChecks::launch(unsigned dispatch, const Channel& channel) {
    auto run = std::make_shared<Verification>();
    run->channel = channel;
    verifications_[dispatch] = run;
    p_.frame.writeReport(verifyTopic, "channel=" + channel.id + "\nstate=launching\n");
}

// Leaves the repeated tries to the presser and reports each note it sends. It uses the page on
// screen and does not settle the run's page, which take() does for the scripted steps.
void ChannelPageChecks::pressPlay(std::shared_ptr<Verification> run) {
    std::weak_ptr<bool> alive = alive_;
    p_.presser.press(p_.page.page(), MainWindowHooksVerify::clickPlayFirstDelay, MainWindowHooksVerify::clickPlayAttempts,
                     MainWindowHooksVerify::clickPlayEvery, [this, alive, run](const std::string& note) {
                         if (alive.expired()) return;
                         run->text += "clickplay=" + note + "\n";
                         write(*run);
                     });
}

// Runs the click script up to clickAttempts times, counting from 0, and stops at the first click.
// Answers of earlier misses are dropped; only the click or the last answer is written.
void ChannelPageChecks::tryPlay(std::shared_ptr<Verification> run, int attempt) {
    WebKitWebView* page = run->take(p_.page);
    if (!page) {
        run->text += "clickplay=ERR no tile\n";
        write(*run);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    ChannelWebView::evaluate(page, playClickScript(), [this, alive, run, attempt](const Answer& answer) {
        if (alive.expired()) return;
        const std::string a = text(answer);
        if (a.starts_with("clicked") || attempt >= clickAttempts - 1) {
            // The time in the report is worked out from the attempt, not measured: attempt 3 reads
            // as the first delay plus 6 seconds.
            const int at = int(MainWindowHooksVerify::clickPlayFirstDelay) + 2 * attempt;
            run->text += "clickplay=" + a + " at " + std::to_string(at) + "s\n";
            write(*run);
            return;
        }
        after(MainWindowHooksVerify::clickPlayEvery, [this, run, attempt] { tryPlay(run, attempt + 1); });
    });
}

// Adds one line "label=reading" and writes the report at once, so an interrupted run still shows
// the readings made so far.
void ChannelPageChecks::probe(std::shared_ptr<Verification> run, const std::string& label, std::function<void()> then) {
    WebKitWebView* page = run->take(p_.page);
    if (!page) {
        run->text += label + "=ERR no tile\n";
        write(*run);
        // Goes on without a page as well, so the chain in probeAndKeys reaches its later steps,
        // each noting its own lack of a page.
        then();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    ChannelWebView::evaluate(page, "window.__orlenProbe()", [this, alive, run, label, then](const Answer& a) {
        if (alive.expired()) return;
        run->text += label + "=" + text(a) + "\n";
        write(*run);
        then();
    });
}

// Sends one key to the page by script and goes on after `delay`, which gives the page time to
// react before the next probe. `name` and `mods` are pasted into the script, as in
// window.__orlenKey('ArrowRight', {ctrlKey:true}), so the name must not hold a quote and mods has
// to be a JavaScript object.
void ChannelPageChecks::key(std::shared_ptr<Verification> run, const std::string& name, const std::string& mods,
                            double delay, std::function<void()> then) {
    WebKitWebView* page = run->take(p_.page);
    if (!page) {
        // Keeps the pause without a page, so the timing of the chain stays the same.
        after(delay, then);
        return;
    }
    const std::string script = "window.__orlenKey('" + name + "', " + mods + ")";
    std::weak_ptr<bool> alive = alive_;
    ChannelWebView::evaluate(page, script, [this, alive, run, name, mods, delay, then](const Answer& a) {
        if (alive.expired()) return;
        const std::string consumed = a.text ? *a.text : "ERR " + (a.error.empty() ? std::string("nil") : a.error);
        run->text += "key " + name + " " + mods + " consumed=" + consumed + "\n";
        after(delay, then);
    });
}

// A strict chain: each step starts once the one before has answered, so a probe shows the effect
// of the key just sent. The "cmd" label follows Ctrl+Right and the "opt" label Alt+Left. "t30" is
// read five seconds after the answer to "t25", so the labels are names rather than measured times.
void ChannelPageChecks::probeAndKeys(std::shared_ptr<Verification> run) {
    probe(run, "t25", [this, run] {
        after(5, [this, run] {
            probe(run, "t30", [this, run] {
                key(run, "ArrowRight", "{ctrlKey:true}", 1.5, [this, run] {
                    probe(run, "after_cmd_right_60s", [this, run] {
                        key(run, "ArrowLeft", "{altKey:true}", 1.5, [this, run] {
                            probe(run, "after_opt_left_300s", [this, run] {
                                key(run, " ", "{}", 1, [this, run] {
                                    probe(run, "after_space", [this, run] { snapshot(run); });
                                });
                            });
                        });
                    });
                });
            });
        });
    });
}

namespace {
// Carries the C++ callback through the single data pointer of the C call.
struct SnapshotCall {
    std::function<void(GdkTexture*, const std::string& error)> done;
};
}  // namespace

void ChannelPageChecks::snapshot(std::shared_ptr<Verification> run) {
    WebKitWebView* page = run->take(p_.page);
    if (!page) return;
    // Held by the callback below, which asks the view for its scale factor after the picture has
    // arrived.
    const Ref held = Ref::retain(page);
    std::weak_ptr<bool> alive = alive_;
    auto* call = new SnapshotCall{[this, alive, run, held](GdkTexture* texture, const std::string& error) {
        // The texture needs no care here: the C callback lets go of it after done() returns,
        // whether or not this object still exists.
        if (alive.expired()) return;
        std::optional<std::string> png;
        if (texture)
            if (GBytes* bytes = gdk_texture_save_to_png_bytes(texture)) {
                gsize size = 0;
                const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                // The bytes are copied by their size, since a PNG holds zero bytes, and have to be
                // copied before the unref.
                png = std::string(data, size);
                g_bytes_unref(bytes);
            }
        if (png) {
            p_.frame.writeReport(snapTopic, *png, ".png");
            // The texture is measured in device pixels and the report in logical ones: 2560x1440
            // at scale 2 reads 1280x720. The lower bound of 1 keeps the division defined.
            const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(held.get())));
            run->text += "snapshot=" + p_.frame.reportPath(snapTopic, ".png").string() + " " +
                         std::to_string(gdk_texture_get_width(texture) / scale) + "x" +
                         std::to_string(gdk_texture_get_height(texture) / scale) + "\n";
        } else {
            // Also reached when the texture came but could not be turned into a PNG; there is no
            // error text then, and the line says "nil".
            run->text += "snapshot=FAILED " + (error.empty() ? std::string("nil") : error) + "\n";
        }
        run->text += "state=done\n";
        write(*run);
    }};
    webkit_web_view_get_snapshot(
        page, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes the call back from the raw pointer, so it is freed however this callback ends.
            // Until then nothing else owns it.
            std::unique_ptr<SnapshotCall> call(static_cast<SnapshotCall*>(data));
            GError* error = nullptr;
            GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            const std::string message = error ? error->message : "";
            if (error) g_error_free(error);
            // done() may use the texture only during this call, as the reference is given up right
            // after it. The message was copied before its error was freed.
            call->done(texture, message);
            if (texture) g_object_unref(texture);
        },
        call);
}

}  // namespace orlen
