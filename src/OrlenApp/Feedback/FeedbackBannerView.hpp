#pragma once
// The screenshot banner's content: on a dark capsule, the trigger's symbol in
// the feedback accent, its title ("Screenshot taken") over the fixed reward
// sentence, a "Tell us" button on the accent and a close button ("Dismiss").
// Neither button takes the keyboard focus on a click. It comes in from the
// top with a fade; while no offer shows it is empty. Main thread only.
#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

namespace orlen {

class FeedbackSymbol;

// What caused an offer.
enum class FeedbackTrigger { screenshot, shake };

class FeedbackBannerView : public Gtk::Revealer {
public:
    static constexpr const char* rewardSentence = "Ideas we build and bugs we confirm earn $10.";
    static constexpr const char* tellUsLabel = "Tell us";
    static constexpr const char* tellUsDescription = "Share an idea or report a problem";
    static constexpr const char* dismissDescription = "Dismiss";
    // Room kept around the capsule for its shadow (left, right and below).
    static constexpr int shadowRoom = 16;

    static const char* rawValue(FeedbackTrigger trigger);
    static const char* symbol(FeedbackTrigger trigger);
    static const char* title(FeedbackTrigger trigger);

    FeedbackBannerView(std::function<void()> tellUs, std::function<void()> dismiss);
    ~FeedbackBannerView() override;

    // Shows the row for `trigger`; clear() empties it. The capsule takes the
    // width it is given, less the shadow's room on each side.
    void show(FeedbackTrigger trigger);
    void clear();
    bool showing() const { return showing_; }

    Gtk::Widget& capsule() { return capsule_; }
    Gtk::Button& tellUsButton() { return tellUs_; }
    Gtk::Button& closeButton() { return close_; }
    const Gtk::Label& titleLabel() const { return title_; }
    const Gtk::Label& sentenceLabel() const { return sentence_; }

private:
    Gtk::Box capsule_{Gtk::Orientation::HORIZONTAL, 12};
    FeedbackSymbol* symbol_ = nullptr;
    Gtk::Box words_{Gtk::Orientation::VERTICAL, 1};
    Gtk::Label title_;
    Gtk::Label sentence_;
    Gtk::Button tellUs_;
    Gtk::Button close_;
    Glib::RefPtr<Gtk::CssProvider> css_;
    bool showing_ = false;
};

}  // namespace orlen
