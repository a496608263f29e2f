#pragma once
// A holder for one item of a row whose width never depends on a height. A
// box lays its items out side by side at the row's height and asks each how
// narrow it may be at that height; for wrapped text the toolkit answers by
// laying the text out over and over. The holder asks its child's widths
// without a height and its height for the width it is given, and gives the
// child all of its own space. It takes the child's place in the row: its
// expansion, alignment and visibility (the child then fills it).
#include <gtkmm/widget.h>

namespace orlen {

Gtk::Widget* widthFirst(Gtk::Widget& child);

}  // namespace orlen
