#include "ComingSoonScreen/CSDetailPresenter.hpp"

#include <gtkmm/window.h>

#include "ComingSoonScreen/CSDetailSheet.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

CSDetailPresenter::CSDetailPresenter(ComingSoonModel& model) : model_(model) {
    watch_ = model_.detail.willSet.connect([this](const std::optional<ComingSoonModel::Detail>& next) {
        if (!next) close();
    });
}

CSDetailPresenter::~CSDetailPresenter() {
    watch_.disconnect();
}

void CSDetailPresenter::present(const ComingSoonModel::Detail& detail, const CSContext& context, Gtk::Widget& over) {
    // Posted by the screen: the detail may have moved on since.
    if (model_.detail.get() != std::optional(detail)) return;
    if (sheet_) {
        sheet_->show(detail);
        AppActivation::activate(G_OBJECT(sheet_->gobj()));
        return;
    }
    sheet_ = std::make_unique<CSDetailSheet>(detail, context, dynamic_cast<Gtk::Window*>(over.get_root()));
    AppActivation::activate(G_OBJECT(sheet_->gobj()));
}

void CSDetailPresenter::close() {
    if (!sheet_) return;
    // Closed from inside one of its own handlers ("Done", Escape, an offer):
    // hidden now, freed once the handler is out.
    std::shared_ptr<CSDetailSheet> gone(sheet_.release());
    gone->set_visible(false);
    MainQueue::post([gone] {});
}

}  // namespace orlen
