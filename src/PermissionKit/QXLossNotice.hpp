#pragma once
// Telling the person once that a permission the application held before now
// reads off. The mark (`lostIDs`) lives for the process; the episode record
// (`surfaced`, "QXPermissionWizard.lossSurfaced.<slug>" in the wizard store,
// a sorted list of ids) survives restarts, so a loss told before a restart is
// marked again but not told again. An episode ends when `clear` sees the id
// held. Delivery goes through `QXLossNoticeDelivery`, which the application
// implements; without an installed desktop entry nothing is posted or
// withdrawn, and marks and episodes are still kept. Main loop only.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Core/Setting.hpp"

namespace orlen {
class Defaults;
}

namespace qx {

class QXPermissionWizard;

// How a loss notice reaches the desktop.
class QXLossNoticeDelivery {
public:
    virtual ~QXLossNoticeDelivery() = default;
    // Whether this copy runs from an installed desktop entry (notices need one).
    virtual bool isBundledApp() const = 0;
    // Shows the notice with `QXLossNotice::noticeID`; `ids` sorted.
    virtual void deliver(const std::string& title, const std::string& body, const std::vector<std::string>& ids) = 0;
    // Takes back the notice with `QXLossNotice::noticeID`.
    virtual void withdraw() = 0;
};

class QXLossNotice {
public:
    static constexpr const char* noticeID = "qx-permission-loss";
    static constexpr const char* body = "Click to turn it back on.";

    QXLossNotice(QXPermissionWizard& wizard, orlen::Defaults& store, QXLossNoticeDelivery& delivery);

    // Marks `ids` lost and tells the ones not yet told in this episode.
    void surface(const std::vector<std::string>& ids);
    // Ends the episodes of `heldIDs`, removes their marks, and takes the
    // notice back once no mark is left.
    void clear(const std::vector<std::string>& heldIDs);
    // Posts the notice when this copy can.
    void post(const std::string& title, const std::string& body, const std::set<std::string>& ids);

    const std::set<std::string>& lostIDs() const { return lost_; }
    // Called with the mark after each change of it.
    std::function<void(const std::set<std::string>&)> onLossMarkChanged;
    std::set<std::string> surfaced() const;
    void setSurfaced(const std::set<std::string>& ids);

    // Pure rules.
    // Which outstanding ids count as a loss: those held on the previous run,
    // and after an identity change every required one.
    static std::vector<std::string> quietLossIDs(const std::vector<std::string>& outstanding,
                                                 const std::set<std::string>& optional,
                                                 const std::set<std::string>& priorGranted, bool identityChanged);
    // The ids of a surface not told yet in their episode.
    static std::set<std::string> newlyLost(const std::set<std::string>& lost, const std::set<std::string>& surfaced);
    // The episodes left once `held` read held.
    static std::set<std::string> afterHeld(const std::set<std::string>& surfaced, const std::set<std::string>& held);
    // Whether a click on the notice `id` is the loss notice's.
    static bool isLossNotice(const std::string& id) { return id == noticeID; }

private:
    orlen::KeyedSetting<orlen::SettingList> surfacedSetting() const;
    QXPermissionWizard& wizard_;
    orlen::Defaults& store_;
    QXLossNoticeDelivery& delivery_;
    std::set<std::string> lost_;
};

}  // namespace qx
