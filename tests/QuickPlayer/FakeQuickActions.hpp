/*
 * Stands in for the real controller, so a view can be driven and its requests read back
 * afterwards. Key actions, seeks and plain counts have their own members, and the remaining
 * recorded calls go into one list of strings that keeps their order. Hiding, pointer exit and
 * scrolling do nothing. Hovering is the one call that also writes to the model.
 */
#pragma once
// The controller as the views see it: it records what it is asked and acts
// on nothing but its model.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrlenApp/QuickPlayer/QuickPlayerActions.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerModel.hpp"

namespace orlen::test {

class FakeQuickActions : public QuickPlayerActions {
public:
    std::shared_ptr<QuickPlayerModel> shared = std::make_shared<QuickPlayerModel>();
    std::vector<QuickKeyMap::Action> performed;
    // Every other call, as "name" or "name(argument)", in order.
    std::vector<std::string> calls;
    std::vector<double> seeks;  // seekToFraction's fractions
    int shows = 0;
    int focused = 0;
    // A test clears this to show a view the case where floating is not available.
    bool canFloat = true;

    void perform(const QuickKeyMap::Action& action) override { performed.push_back(action); }
    void showControls() override { ++shows; }
    void hide(double) override {}
    void pointerLeft() override {}
    void scrolled(double, double) override {}
    QuickPlayerModel& model() override { return *shared; }
    void setVolume(double volume) override { calls.push_back("setVolume(" + number(volume) + ")"); }
    void seekToFraction(double fraction) override { seeks.push_back(fraction); }
    void hoverScrubber(std::optional<double> fraction) override {
        calls.push_back("hover(" + (fraction ? number(*fraction) : std::string("none")) + ")");
        // Passes the hover on to the model, and an empty value clears it there.
        shared->hoverFraction = fraction;
    }
    void selectSub(std::optional<std::int64_t> id) override {
        calls.push_back("selectSub(" + (id ? std::to_string(*id) : std::string("none")) + ")");
    }
    void selectAudio(std::optional<std::int64_t> id) override {
        calls.push_back("selectAudio(" + (id ? std::to_string(*id) : std::string("none")) + ")");
    }
    void jumpToChapter(std::size_t index) override { calls.push_back("chapter(" + std::to_string(index) + ")"); }
    void addSubtitleFile() override { calls.push_back("addSubtitleFile"); }
    void toggleFloat() override { calls.push_back("toggleFloat"); }
    bool floatAvailable() override { return canFloat; }
    void startOver() override { calls.push_back("startOver"); }
    void focusVideo() override { ++focused; }

    static std::string number(double v) {
        std::string s = std::to_string(v);
        // std::to_string gives six decimals, so 0.5 arrives as "0.500000" and becomes "0.5". For
        // 100 the trimming stops at the point, leaving "100.", and the next line drops the point.
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
};

}  // namespace orlen::test
