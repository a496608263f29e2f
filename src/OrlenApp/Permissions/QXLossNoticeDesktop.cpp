/*
 * Sends the loss notice and turns a click on it into showing the wizard. The default action set in
 * deliver carries the notice's id; the action added by installClickHandlerIfNone passes that id to
 * handle, which queues the wizard on the main loop. Both closures share alive_, so they do nothing
 * once this object is gone.
 */
#include "OrlenApp/Permissions/QXLossNoticeDesktop.hpp"

#include <giomm/notification.h>
#include <giomm/simpleaction.h>

#include "PermissionKit/QXWizardPort.hpp"
#include "Platform/MainQueue.hpp"

namespace qx {

QXLossNoticeDesktop::QXLossNoticeDesktop(Glib::RefPtr<Gio::Application> application, QXWizardPort& wizard,
                                         bool bundled)
    : application_(std::move(application)), wizard_(wizard), bundled_(bundled) {}

QXLossNoticeDesktop::~QXLossNoticeDesktop() { *alive_ = false; }

void QXLossNoticeDesktop::deliver(const std::string& title, const std::string& body,
                                  const std::vector<std::string>& ids) {
    (void)ids;  // the title names them; the click only needs the notice's id
    auto notification = Gio::Notification::create(title);
    notification->set_body(body);
    notification->set_default_action_variant(std::string("app.") + actionName,
                                             Glib::Variant<Glib::ustring>::create(QXLossNotice::noticeID));
    // GIO replaces a standing notification of the same id, so a second delivery does not stack up,
    // and withdraw can name it later.
    application_->send_notification(QXLossNotice::noticeID, notification);
}

void QXLossNoticeDesktop::withdraw() { application_->withdraw_notification(QXLossNotice::noticeID); }

bool QXLossNoticeDesktop::handle(const std::string& id) {
    if (!QXLossNotice::isLossNotice(id)) return false;
    orlen::MainQueue::post([this, alive = alive_] {
        if (*alive) wizard_.present(true);
    });
    return true;
}

void QXLossNoticeDesktop::installClickHandlerIfNone() {
    if (!bundled_ || application_->lookup_action(actionName)) return;
    auto action = Gio::SimpleAction::create(actionName, Glib::VARIANT_TYPE_STRING);
    action->signal_activate().connect([this, alive = alive_](const Glib::VariantBase& target) {
        // The type is tested before the cast because cast_dynamic throws on a variant of another
        // type.
        if (!*alive || !target.is_of_type(Glib::VARIANT_TYPE_STRING)) return;
        handle(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(target).get());
    });
    application_->add_action(action);
}

}  // namespace qx
