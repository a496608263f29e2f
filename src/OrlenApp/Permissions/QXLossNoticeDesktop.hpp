#pragma once
// The loss notice on this desktop: a notification of the application
// (`Gio::Application::send_notification`, which reaches the desktop's
// notification service) with the id "qx-permission-loss", whose default
// action "app.qx-permission-loss" carries the notice's id and presents the
// wizard. The desktop's notification service has no per-application consent,
// so a notice is always sent; the desktop's own settings may still mute it.
// Without an installed desktop entry nothing is sent, withdrawn or installed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <giomm/application.h>

#include "PermissionKit/QXLossNotice.hpp"

namespace qx {

class QXWizardPort;

class QXLossNoticeDesktop final : public QXLossNoticeDelivery {
public:
    static constexpr const char* actionName = "qx-permission-loss";

    // `bundled`: this copy runs from an installed desktop entry.
    QXLossNoticeDesktop(Glib::RefPtr<Gio::Application> application, QXWizardPort& wizard, bool bundled);
    ~QXLossNoticeDesktop() override;

    bool isBundledApp() const override { return bundled_; }
    void deliver(const std::string& title, const std::string& body, const std::vector<std::string>& ids) override;
    void withdraw() override;

    // A click on the notice `id`: schedules the wizard when it is the loss
    // notice's; false (and nothing done) for any other.
    bool handle(const std::string& id);
    // Adds the click's action to the application unless one by that name is
    // already there (never replaced).
    void installClickHandlerIfNone();

private:
    Glib::RefPtr<Gio::Application> application_;
    QXWizardPort& wizard_;
    bool bundled_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx
