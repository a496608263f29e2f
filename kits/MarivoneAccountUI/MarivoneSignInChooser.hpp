#pragma once
// The ways of signing in to the maker's account as large pressable rows, the
// last one that succeeded first with a "Last time" badge, each starting its
// sign-in through the account kit; a red failure line under them and a
// footnote. The chooser keeps nothing of its own: the last method is the
// kit's ("MarivoneLastSignInMethod").
//
// While a sign-in is under way the rows are insensitive and the pressed one
// shows a spinner. A browser tab the user closes never answers, so the rows
// come back when a window of ours is activated again (the chooser's own
// window by itself; a host calls activated() for its others). A press then
// retires the attempt still under way: its caller is answered with neither
// a token nor an error, and whatever it answers later is dropped.
//
// The kit offers this view to host programs; the application does not use
// it. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "MarivoneAccount/MarivoneSignIns.hpp"
#include "MarivoneAccount/MarivoneSignInMethod.hpp"
#include "QXMenuKit/QXColor.hpp"

namespace marivone {

class MarivoneOpener;
class MarivonePro;

// What the chooser asks of the account kit.
class MarivoneChooserAccount {
public:
    virtual ~MarivoneChooserAccount() = default;
    virtual std::optional<MarivoneSignInMethod> lastSignInMethod() = 0;
    virtual void setLastSignInMethod(MarivoneSignInMethod method) = 0;
    // Starts the method's sign-in; the passkey prefers a passkey and falls
    // back to the browser sign-in. The kit's completion contract holds.
    virtual void start(MarivoneSignInMethod method, SignInCompletion completion) = 0;
};

// The account kit itself, opening the browser through `from`.
class MarivoneKitChooserAccount final : public MarivoneChooserAccount {
public:
    MarivoneKitChooserAccount(MarivonePro& kit, std::shared_ptr<MarivoneOpener> from)
        : kit_(kit), from_(std::move(from)) {}
    std::optional<MarivoneSignInMethod> lastSignInMethod() override;
    void setLastSignInMethod(MarivoneSignInMethod method) override;
    void start(MarivoneSignInMethod method, SignInCompletion completion) override;

private:
    MarivonePro& kit_;
    std::shared_ptr<MarivoneOpener> from_;
};

class MarivoneSignInChooserRow;

class MarivoneSignInChooser : public Gtk::Box {
public:
    static constexpr const char* lastTimeText = "Last time";
    static constexpr const char* signingInText = "Signing in";
    static constexpr const char* usedLastTimeSuffix = ", used last time";
    static constexpr const char* footnoteText =
        "New here? Google, Apple or an emailed link sets up your account in one step.";

    // The host's hook: true when it handled the method itself.
    using Perform = std::function<bool(MarivoneSignInMethod)>;
    // An attempt the chooser started ended: the account token when it signed
    // in, else the error sentence, else neither.
    using OnResult = std::function<void(std::optional<std::string> token, std::optional<std::string> error)>;

    MarivoneSignInChooser(MarivoneChooserAccount& account, std::vector<MarivoneSignInMethod> available,
                          qx::QXColor accent, Perform perform, OnResult onResult);
    ~MarivoneSignInChooser() override;

    // What a row's press runs.
    void start(MarivoneSignInMethod method);
    // A window of ours was activated: rows held by an attempt come back.
    void activated();

    // What the chooser shows, as its rows read to assistive technologies.
    struct RowState {
        MarivoneSignInMethod method{};
        bool isLast = false;
        bool sensitive = true;
        bool busy = false;
        std::string accessibleLabel{};
        std::string accessibleDescription{};
        std::string accessibleValue{};
    };
    std::vector<RowState> rows() const;
    std::optional<MarivoneSignInMethod> busy() const { return busy_; }
    std::optional<std::string> failure() const { return failure_; }
    Gtk::Label& failureLabel() { return *failureLabel_; }
    Gtk::Label& footnote() { return footnote_; }
    // The row widget of a method shown, for presses and snapshots.
    Gtk::Widget* rowWidget(MarivoneSignInMethod method);

private:
    void rebuild();
    void refresh();
    void restyle();
    void announce(const std::string& text);
    void followWindow();

    MarivoneChooserAccount& account_;
    std::vector<MarivoneSignInMethod> available_;
    qx::QXColor accent_;
    Perform perform_;
    OnResult onResult_;
    std::optional<MarivoneSignInMethod> busy_;
    std::optional<std::string> failure_;
    // The current attempt's number; a completion of another one is dropped.
    std::uint64_t attempt_ = 0;
    // Rows stay insensitive while an attempt holds them.
    bool held_ = false;
    std::vector<MarivoneSignInChooserRow*> rows_;
    Gtk::Label* failureLabel_ = nullptr;
    Gtk::Label footnote_;
    sigc::connection windowActive_;
    sigc::connection appearance_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace marivone
