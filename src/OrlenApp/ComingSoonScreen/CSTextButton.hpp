#pragma once
// A plain button that is a one-line text and nothing else, drawn by the
// widget itself: what a frameless button holding a drawn label shows, as one
// widget (a month cell's "+N more"). The text is its accessible label until
// its owner gives another. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"

namespace orlen {

class CSTextLayout;

class CSTextButton : public CSButton {
public:
    CSTextButton(const std::string& text, const CSText::Style& style, std::function<void()> action);
    ~CSTextButton() override;
    const std::string& text() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::unique_ptr<CSTextLayout> text_;
};

}  // namespace orlen
