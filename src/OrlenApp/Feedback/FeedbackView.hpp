#pragma once
// The Send Feedback composer's content. The form: what kind of feedback this
// is (three cards), the message, whether the picture that came with the
// composer goes along, the contact e-mail, the rewards sentence, the error
// banner and Send. Send uploads the picture first (when it goes), then the
// report, through the feedback client; an accepted report gives way to the
// thank-you screen with its reference code, which the form never comes back
// from. Service text (a refusal, the rewards copy, the code) is always shown
// as plain text. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>
#include <gtkmm/textview.h>
#include <pangomm/attrlist.h>

#include "Feedback/FeedbackLook.hpp"
#include "Motion/Motion.hpp"
#include "OrlenDiagnostics/FeedbackClient.hpp"
#include "Platform/MainQueue.hpp"

namespace Gtk {
class CssProvider;
}

namespace orlen {

class Appearance;
class FeedbackSymbol;
class Timeline;

class FeedbackView : public Gtk::Box {
public:
    static constexpr int width = 460;
    static constexpr int minimumHeight = 560;
    static constexpr int idealHeight = 580;
    static constexpr double copiedFor = 1.8;

    struct Services {
        FeedbackClient& client;
        Appearance& appearance;
        // The copied mark's reset runs on it.
        std::shared_ptr<Timeline> timeline;
        // The store-credit page "How it works" links to.
        std::string storeCreditPage;
    };
    struct Inputs {
        FeedbackIntent intent = FeedbackIntent::idea;
        std::optional<std::string> screenshot;  // encoded picture bytes
        std::string contact;
        // Closes the composer; the close button and Done run it.
        std::function<void()> onClose;
    };

    FeedbackView(Services services, Inputs inputs);
    ~FeedbackView() override;

    FeedbackIntent intent() const { return intent_; }
    void setIntent(FeedbackIntent intent);
    std::string message() const;
    bool hasMessage() const;
    bool sending() const { return sending_; }
    const std::optional<std::string>& code() const { return code_; }
    const std::optional<std::string>& errorText() const { return errorText_; }
    const std::optional<std::string>& screenshotNote() const { return screenshotNote_; }
    bool attachScreenshot() const;
    bool copiedCode() const { return copiedCode_; }
    bool sealShown() const { return sealShown_; }

    // Send: takes the form's values now and starts the upload and the report.
    void submit();
    // What a send ends with: the form's banner, or the thank-you screen.
    void finish(const FeedbackClient::SendOutcome& outcome, bool uploadFailed);
    // Puts the code on the clipboard and shows the check mark for 1.8 s.
    void copyCode(const std::string& code);
    std::string whatHappensNext() const;

    // The pieces, for the window and its tests.
    Gtk::TextView& editor() { return editor_; }
    Gtk::Entry& contactField() { return contact_; }
    Gtk::Switch& screenshotSwitch() { return switch_; }
    Gtk::Button& sendButton() { return send_; }
    Gtk::Button& card(FeedbackIntent intent);
    Gtk::Button& closeButton() { return close_; }
    Gtk::Label& placeholder() { return placeholder_; }
    Gtk::Label& hint() { return hint_; }
    Gtk::Widget& rewardLine() { return reward_; }
    Gtk::Label& rewardSheetLine() { return sheetLine_; }
    Gtk::Label& storeCreditLine() { return creditLine_; }
    Gtk::Label& errorLabel() { return errorLabel_; }
    Gtk::Widget& errorBanner() { return banner_; }
    Gtk::Widget* screenshotRow() { return screenshotRow_; }
    bool hasThumbnail() const { return thumbnail_ != nullptr; }
    Gtk::Widget* thumbnail() { return thumbnail_; }
    Gtk::Stack& pages() { return stack_; }
    // The thank-you screen's pieces, once it shows.
    Gtk::Button* codeChip() { return chip_; }
    Gtk::Label* codeLabel() { return codeLabel_; }
    FeedbackSymbol* chipSymbol() { return chipSymbol_; }
    Gtk::Label* nextLabel() { return nextLabel_; }
    Gtk::Widget* noteRow() { return noteRow_; }
    Gtk::Button* doneButton() { return done_; }

private:
    struct Styled {
        Gtk::Label* label;
        double size;
        Pango::Weight weight;
        FeedbackLook::Ink ink;
        bool monospace = false;
    };
    struct Tinted {
        FeedbackSymbol* symbol;
        FeedbackLook::Ink ink;
    };

    Gtk::Label& style(Gtk::Label& label, double size, Pango::Weight weight, FeedbackLook::Ink ink);
    FeedbackSymbol* symbol(const std::string& name, double size, double frame, FeedbackLook::Ink ink);
    Gtk::Widget& buildHeader(Gtk::Button& close);
    Gtk::Widget& buildForm();
    Gtk::Widget& buildCards();
    Gtk::Widget& buildEditor();
    Gtk::Widget* buildScreenshotRow();
    Gtk::Widget& buildContact();
    Gtk::Widget& buildReward();
    Gtk::Widget& buildBanner();
    Gtk::Widget& buildFooter();
    Gtk::Widget& buildThanks(const std::string& code);
    void restyle();
    void refresh();
    void refreshChip();
    void showSeal();
    void runClose();

    Services services_;
    Inputs inputs_;
    FeedbackIntent intent_;
    bool sending_ = false;
    std::optional<std::string> code_;
    std::optional<std::string> errorText_;
    std::optional<std::string> screenshotNote_;
    bool copiedCode_ = false;
    bool sealShown_ = false;
    bool dark_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Glib::RefPtr<Gtk::CssProvider> css_;
    sigc::connection appearanceChanged_;

    std::vector<Styled> styled_;
    std::vector<Tinted> tinted_;
    Gtk::Stack stack_;
    Gtk::Button close_;
    std::vector<std::pair<FeedbackIntent, Gtk::Button*>> cards_;
    std::vector<std::pair<FeedbackIntent, FeedbackSymbol*>> cardSymbols_;
    std::vector<std::pair<FeedbackIntent, Gtk::Label*>> cardLabels_;
    Gtk::Box editorFrame_{Gtk::Orientation::VERTICAL};
    Gtk::TextView editor_;
    Gtk::Label placeholder_;
    Gtk::Widget* screenshotRow_ = nullptr;
    Gtk::Widget* thumbnail_ = nullptr;
    Gtk::Switch switch_;
    Gtk::Entry contact_;
    Gtk::Box reward_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label sheetLine_;
    Gtk::Label creditLine_;
    Gtk::Box banner_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label errorLabel_;
    Gtk::Button send_;
    Gtk::Spinner spinner_;
    Gtk::Label sendLabel_;
    Gtk::Label hint_;

    Gtk::Button* chip_ = nullptr;
    Gtk::Label* codeLabel_ = nullptr;
    FeedbackSymbol* chipSymbol_ = nullptr;
    Gtk::Label* nextLabel_ = nullptr;
    Gtk::Widget* noteRow_ = nullptr;
    Gtk::Button* done_ = nullptr;
    FeedbackSymbol* seal_ = nullptr;
    AnimatedValue sealScale_{0.4};
    std::unique_ptr<MotionDriver> sealDriver_;
    std::vector<MainQueue::Timer> resets_;
};

}  // namespace orlen
