#pragma once
// Presents the model's detail as the Coming Soon sheet: made over the
// screen's window at the first detail, refilled in place when the detail
// turns to another item, closed when it becomes none. One per screen owner;
// main thread only.
#include <memory>

#include <sigc++/sigc++.h>

#include "ComingSoonScreen/CSContext.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"

namespace Gtk {
class Widget;
}

namespace orlen {

class CSDetailSheet;

class CSDetailPresenter {
public:
    explicit CSDetailPresenter(ComingSoonModel& model);
    ~CSDetailPresenter();
    CSDetailPresenter(const CSDetailPresenter&) = delete;
    CSDetailPresenter& operator=(const CSDetailPresenter&) = delete;

    // Shows `detail` over `over`'s window (ComingSoonSection::Views::detail).
    void present(const ComingSoonModel::Detail& detail, const CSContext& context, Gtk::Widget& over);
    // The open sheet; none when closed.
    CSDetailSheet* sheet() const { return sheet_.get(); }

private:
    void close();

    ComingSoonModel& model_;
    std::unique_ptr<CSDetailSheet> sheet_;
    sigc::connection watch_;
};

}  // namespace orlen
