/*
 * Hunts for a film on one channel and writes its verdict, as a small state machine. run alternates
 * between cycle, which reads the page afresh and makes at most one kind of move on it, and
 * measure, which times a playing video and judges whose picture it is. Both return the next state,
 * and a failed measurement can send the hunt back to cycle once. The labels already tried, the
 * labels whose press moved nothing and the labels seen before the last press are carried between
 * the steps and decide what may be pressed or recorded.
 */
#include "PlaybackVerify/SweepHunt.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ChannelKeys/ChannelNavHints.hpp"
#include "ChannelKeys/ProfilePicker.hpp"
#include "ChannelKeys/SignInWall.hpp"
#include "ChannelKeys/SweepGate.hpp"
#include "ChannelKeys/SweepSafety.hpp"
#include "PlaybackVerify/SweepVerify.hpp"

namespace orlen::Playback {

namespace {
using Address = PlaybackSweep::Address;
constexpr auto quoted = &PlaybackSweep::quoted;
constexpr auto flag = &PlaybackSweep::flag;

// A missing, non-numeric or non-finite time reads as 0, so that no NaN gets into the advance,
// where its comparisons would all be false.
double timeOf(const PlaybackSweep::Sample& s) {
    if (!s || !s->contains("t") || !(*s)["t"].is_number()) return 0;
    const double t = (*s)["t"].get<double>();
    return std::isfinite(t) ? t : 0;
}

std::string n(long long v) { return std::to_string(v); }

// A figure of the sample as the lines print it.
std::string figure(const PlaybackSweep::Sample& s, const char* key) { return n(PlaybackSweep::num(s, key)); }
}  // namespace

SweepHunt::SweepHunt(Page& page, Channel channel, double hold, std::vector<std::string> preference, std::string owner)
    : page_(page), channel_(std::move(channel)), hold_(hold), preference_(std::move(preference)),
      owner_(std::move(owner)) {}

// Small differences in the item count are not taken as movement: at the same address, 40 items
// becoming 42 is unchanged, 43 or 37 is a change.
bool SweepHunt::changed(const PlaybackSweep::Fingerprint& a, const PlaybackSweep::Fingerprint& b) {
    return a.url != b.url || std::llabs(a.count - b.count) >= 3;
}

// White space is dropped and case ignored, so " EN-us " passes. The dash or underscore is required
// after "en", so a longer code such as "enm" is not taken for English.
bool SweepHunt::readableLanguage(const std::string& lang) {
    std::string l;
    for (char c : lang)
        if (!std::isspace((unsigned char)c)) l += (char)std::tolower((unsigned char)c);
    return l.empty() || l == "en" || l.starts_with("en-") || l.starts_with("en_");
}

// why_ is filled only when a first attempt failed. Its text then wins over the fallback, so the
// last line tells why the video found was rejected, not merely that the second attempt ran out of
// titles.
std::string SweepHunt::whyOr(const std::string& fallback) const { return why_.empty() ? fallback : why_; }

std::string SweepHunt::attemptLine() const { return channel_.id + ": attempt " + n(attempt_) + ": "; }

// Writes the channel's last line, so each caller must return Next::end straight after it. The
// address is read only while a page is shown.
void SweepHunt::notMeasured(const std::string& text) {
    const Address at = page_.shown() ? page_.address() : Address{};
    page_.note(channel_.id + ": NOT MEASURED after " + n(hops_) + " hop(s): " + text + "; page " +
               (at.host.empty() ? "unknown" : at.host));
}

// The second attempt gets a full set of presses, but tried_, hops_, dismissals_ and profileChosen_
// carry over. It therefore goes on to other titles instead of repeating the first attempt's.
SweepHunt::Next SweepHunt::retryOrEnd(const std::string& failure) {
    if (!secondAttemptUsed_) {
        attempt_ = 2;
        secondAttemptUsed_ = true;
        why_ = failure;
        presses_ = 0;
        return Next::cycle;
    }
    notMeasured(failure);
    return Next::end;
}

// The loop is bounded: a cycle that presses no title closes one of at most two overlays or passes
// the single profile picker, an attempt has five presses, and there are at most two attempts.
MainTask<Unit> SweepHunt::run() {
    Next next = Next::cycle;
    while (next != Next::end) next = next == Next::cycle ? co_await cycle() : co_await measure();
    co_return Unit{};
}

MainTask<SweepHunt::Next> SweepHunt::cycle() {
    const std::string& id = channel_.id;
    // A film already there goes straight to measure, before anything on the page is pressed.
    if (co_await page_.arrived(id)) co_return Next::measure;
    // Asked after the wait above, during which the tile can disappear.
    if (!page_.shown()) {
        notMeasured(whyOr("the channel has no live tile"));
        co_return Next::end;
    }
    RemoteNav::Collected page = co_await page_.collect();
    // census receives a copy, because the items are still needed below: close and chosen point
    // into this local page and stay valid across the waits.
    co_await page_.census(page, id, "hop " + n(hops_ + 1));
    // Comes before all the pressing steps, so that no control of a sign-in form is ever used.
    if (SignInWall::looksSignedOut(page.items)) {
        notMeasured(whyOr("this channel is SIGNED OUT: the page is a sign-in form, so nothing was pressed"));
        co_return Next::end;
    }
    // The money rules read English labels only.
    if (!readableLanguage(co_await page_.language())) {
        notMeasured("the page is not in English, so its money labels cannot be read");
        co_return Next::end;
    }
    std::vector<std::string> labels;
    for (const auto& item : page.items) labels.push_back(item.target.label);

    // An overlay: a label that only closes comes first; one that agrees
    // ("Continue", "OK") only on a page that shows no refused label or price.
    if (dismissals_ < closesPerChannel) {
        // Looks at the label of every item, including those that cannot be pressed, since a price
        // is often plain text beside the button.
        const bool moneyShown = std::any_of(labels.begin(), labels.end(), [](const std::string& l) {
            return SweepSafety::refuses(l) || SweepSafety::showsPrice(l);
        });
        const RemoteNavPolicy::Item* close = nullptr;
        for (const auto& item : page.items)
            if (item.actionable && SweepSafety::isClosingLabel(item.target.label)) {
                close = &item;
                break;
            }
        if (!close && !moneyShown)
            for (const auto& item : page.items)
                if (item.actionable && SweepSafety::isDismissLabel(item.target.label)) {
                    close = &item;
                    break;
                }
        if (close) {
            const auto before = co_await page_.fingerprint();
            co_await page_.press(close->target, id, "closed");
            co_await page_.sleep(afterClose);
            const auto after = co_await page_.fingerprint();
            // An overlay can absorb presses meant for the titles beneath it. Once closing it has
            // moved the page, those labels leave tried_ and may be pressed again; if nothing
            // moved, they stay noted for a later close.
            if (changed(before, after) && !swallowed_.empty()) {
                page_.note(id + ": the page changed when that closed, so the " + n((long long)swallowed_.size()) +
                           " press(es) it was swallowing are back on the table");
                for (const auto& l : swallowed_) tried_.erase(l);
                swallowed_.clear();
            }
            // Counted even when the close had no effect, so an overlay that will not go away
            // cannot hold the hunt here.
            ++dismissals_;
            co_return Next::cycle;
        }
    }

    // Passed at most once per channel: if the page still looks like a picker after the choice, it
    // is treated like an ordinary page.
    if (!profileChosen_ && ProfilePicker::looksLikePicker(labels)) {
        if (preference_.empty()) {
            notMeasured("the page is a profile picker and no preferred profile is set");
            co_return Next::end;
        }
        std::vector<std::string> candidates;
        // Menu entries are left out here and in the search below, so a profile name repeated in a
        // menu is not what gets pressed.
        for (const auto& item : page.items)
            if (item.actionable && item.kind != "menu") candidates.push_back(item.target.label);
        const auto choice = ProfilePicker::choose(candidates, preference_);
        const RemoteNavPolicy::Item* chosen = nullptr;
        if (choice)
            for (const auto& item : page.items)
                if (item.target.label == *choice && item.kind != "menu") {
                    chosen = &item;
                    break;
                }
        if (!chosen) {
            notMeasured("the page is a profile picker and none of the preferred profiles is on it");
            co_return Next::end;
        }
        // The other profiles are never pressed as titles.
        for (const auto& l : labels)
            if (l != *choice && l.size() <= 24 && l.find(' ') == std::string::npos && ProfilePicker::choose({l}, {l}))
                tried_.insert(l);
        // Choosing a profile counts as neither a hop nor a press of the attempt.
        co_await page_.press(chosen->target, id, "chose the profile");
        co_await page_.sleep(afterProfile);
        profileChosen_ = true;
        co_return Next::cycle;
    }

    const auto way = SweepGate::wayToWatch(labels);
    // Taken before the press, to tell afterwards whether the press moved the page.
    const auto before = co_await page_.fingerprint();
    std::string label;
    const auto play = PlaybackSweep::playTarget(page);
    // A Play control is pressed only if its label is untried and the page has a way to watch that
    // does not cost money. A Play control on a paid page ends the channel. With no Play control,
    // or one already tried, the hunt opens a title instead.
    if (play && !tried_.count(play->label) && way != SweepGate::WayToWatch::costsMoney) {
        label = play->label;
        // Noted before the press, so the same label is not chosen again even if the press fails.
        tried_.insert(label);
        // Keeps the labels of the page the press was made on; measure needs them to judge a video
        // that starts after that page has gone.
        lastLabels_ = labels;
        co_await page_.press(*play, id, "pressed");
        reason_ = "pressed " + quoted(label, 40);
        // The result is not needed: the next cycle, or measure, looks for the film itself.
        co_await page_.waitForFilm(filmAfterPlay);
    } else if (play && way == SweepGate::WayToWatch::costsMoney) {
        page_.note(id + ": this page's only way to watch costs money (" +
                   std::string(SweepGate::rawValue(way)) + "), so nothing here is " + id +
                   "'s own picture and nothing was pressed");
        notMeasured(whyOr("the only titles it reached needed a subscription " + owner_ + " does not have"));
        co_return Next::end;
    } else {
        // Labels in tried_ are handed over to be passed by, so each cycle moves on to another
        // title.
        const auto target = ChannelNavHints::firstStop(PlaybackSweep::watchable(page, tried_));
        if (!target) {
            notMeasured(whyOr(
                "the page offered no title left to open that was not navigation, an offer or an account control"));
            co_return Next::end;
        }
        label = target->label;
        tried_.insert(label);
        lastLabels_ = labels;
        co_await page_.press(*target, id, "opened");
        reason_ = "opened " + quoted(label, 40);
        co_await page_.sleep(afterOpen);
        co_await page_.waitForFilm(filmAfterOpen);
    }

    // Read again after the press, as the checks below concern the page it led to.
    const std::string path = page_.shown() ? page_.address().path : "";
    // Tested before the purchase path because it ends the whole channel, while a purchase page
    // costs only one press.
    if (SweepGate::isAccountPath(path)) {
        page_.note(id + ": that press reached the ACCOUNT'S OWN SETTINGS (" + path + "). Backing out and ending this " +
                   "channel: nothing there is a film, and the same menus hold sign out.");
        co_await page_.back();
        notMeasured(whyOr("stopped at the account's own settings after " + quoted(label, 40)));
        co_return Next::end;
    }
    // This branch skips the fingerprint check on purpose: the label never enters swallowed_, so
    // closing an overlay later cannot make it pressable again.
    if (SweepGate::isPurchasePath(path)) {
        page_.note(id + ": that press reached a PURCHASE page (" + path + "). Backing out and never pressing " +
                   quoted(label, 40) + " again on this channel.");
        co_await page_.back();
        co_await page_.sleep(afterPurchase);
    } else if (!label.empty()) {
        const auto after = co_await page_.fingerprint();
        if (!changed(before, after)) {
            // The label also stays in tried_ for now; only a closed overlay that moves the page
            // releases it.
            swallowed_.insert(label);
            page_.note(id + ": the page did not move after that press; noting " + quoted(label, 30) +
                       " as not actually tried");
        }
    }
    hops_ += 1;
    // presses_ runs from 0 to 4, so the fifth press of an attempt goes straight to measure, which
    // either finds a film or ends the channel with the last reason_.
    if (presses_ == pressesPerAttempt - 1) co_return Next::measure;
    ++presses_;
    co_return Next::cycle;
}

// The deadline runs on the monotonic clock while the advance is in the video's own time, so a
// stall shows as a gap between the two. One sample that is not moving ends the hold early. From t0
// = 30 to an end at 101, the advance is 71 s.
MainTask<SweepHunt::HoldResult> SweepHunt::holdFrom(double t0) {
    HoldResult r;
    const double deadline = page_.monotonic() + hold_;
    while (page_.monotonic() < deadline) {
        co_await page_.sleep(holdStep);
        if (!PlaybackSweep::moving(co_await page_.quality())) {
            r.stopped = true;
            break;
        }
    }
    r.end = co_await page_.quality();
    r.advance = timeOf(r.end) - t0;
    co_return r;
}

// With a hold of 70 s the video must advance 56 s: 50 s is short, 60 s is enough. The margin
// allows for some buffering.
bool SweepHunt::shortRun(const HoldResult& h) const {
    return h.stopped || !PlaybackSweep::moving(h.end) || h.advance < advanceShare * hold_;
}

std::string SweepHunt::ran(const HoldResult& h) { return n(SweepVerify::whole(std::max(0.0, h.advance))); }

MainTask<SweepHunt::Next> SweepHunt::measure() {
    const std::string& id = channel_.id;
    const auto first = co_await page_.quality();
    // No video in motion, or one with a total below 1, ends the channel without using the second
    // attempt.
    if (!PlaybackSweep::moving(first) || PlaybackSweep::num(first, "total") < 1) {
        notMeasured(reason_);
        co_return Next::end;
    }
    co_await page_.sleep(beforeHold);
    // Read after the settling wait, so those seconds do not count towards the advance.
    double t0 = timeOf(co_await page_.quality());
    const std::string holdText = n(SweepVerify::whole(hold_));
    page_.note(attemptLine() + "a video is playing after " + n(hops_) + " hop(s) (" + reason_ + "); holding " +
               holdText + " s");
    HoldResult held = co_await holdFrom(t0);
    // The video's clock went backwards, as when an advertisement at 28 s gives way to a film now
    // at 12 s (an advance of -16). This must be tested before shortRun, which would call it a
    // trailer. The second hold starts from the film's own time and is judged without another such
    // allowance.
    if (held.advance < 0) {
        t0 = timeOf(held.end);
        page_.note(attemptLine() + "an advertisement ended and the film started; timing it from here");
        held = co_await holdFrom(t0);
        if (shortRun(held)) {
            const std::string text =
                "after the advertisement it ran " + ran(held) + " s of a " + holdText + " s hold and stopped";
            page_.note(attemptLine() + text + "; hunting on");
            co_return retryOrEnd(text);
        }
    } else if (shortRun(held)) {
        const std::string text =
            "it ran " + ran(held) + " s of a " + holdText + " s hold and then stopped, which is a trailer or a preview";
        page_.note(attemptLine() + text + "; hunting on");
        co_return retryOrEnd(text);
    }

    const Address at = page_.shown() ? page_.address() : Address{};
    const bool landing = SweepGate::isLanding(at.path);
    const bool own = SweepGate::isOnItsOwnSite(channel_.host, at.host);
    const bool isProtected = flag(held.end, "drm");
    const bool muted = flag(held.end, "muted");
    const std::string path40 = at.path.substr(0, 40);
    // Worth a second attempt, unlike the two refusals below, because the film itself may still be
    // behind another title.
    if (LicensedChannels::cannotBeTheFeature(id, isProtected)) {
        const std::string text =
            "an unencrypted video played, and " + id + " encrypts every film, so this is a trailer or a preview";
        if (page_.shown()) page_.note(id + ": the whole page, before refusing: " + co_await page_.videoCensus());
        page_.note(attemptLine() + text + "; hunting on. REFUSED, NOT ABSENT, and this is what it was: sent " +
                   figure(held.end, "w") + "x" + figure(held.end, "h") + ", drawn " + figure(held.end, "cw") + "x" + figure(held.end, "ch") + " pt, dropped " +
                   figure(held.end, "dropped") + " of " + figure(held.end, "total") + ", muted " + (muted ? "true" : "false") + ", page " +
                   path40);
        co_return retryOrEnd(text);
    }
    // Uses the labels seen before the last press, not those of the page now playing, which may no
    // longer show the offer.
    if (SweepGate::wayToWatch(lastLabels_) == SweepGate::WayToWatch::costsMoney) {
        const std::string text = "a video played, but on a page whose only way to watch costs money, so it is not " +
                                 id + "'s own picture and was not recorded as such";
        page_.note(attemptLine() + text);
        notMeasured(text);
        co_return Next::end;
    }
    if (own) {
        std::string line = id + ": sent " + figure(held.end, "w") + "x" + figure(held.end, "h") + ", drawn " + figure(held.end, "cw") + "x" + figure(held.end, "ch") +
                           " pt, dropped " + figure(held.end, "dropped") + " of " + figure(held.end, "total") + ", protected " +
                           (isProtected ? "true" : "false") + ", muted " + (muted ? "true" : "false") + ", page " +
                           path40;
        // Only a remark on the line: the figures are still recorded. All three signs are required,
        // since a real film may be muted or unprotected.
        if (muted && landing && !isProtected)
            line += "  <- LOOKS LIKE A HOME-PAGE HERO, not a film: muted, unprotected, still on the landing page";
        page_.note(line);
        co_return Next::end;
    }
    const std::string text = "a film played, but on " + at.host + " rather than on " +
                             (channel_.host.empty() ? id : channel_.host) + ", so it is not " + id +
                             "'s picture and was not recorded as such";
    page_.note(attemptLine() + text);
    notMeasured(text);
    co_return Next::end;
}

}  // namespace orlen::Playback
