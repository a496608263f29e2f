#pragma once
// A holder for one item of a row whose width never depends on a height. A
// box lays its items out side by side at the row's height and asks each how
// narrow it may be at that height; for wrapped text the toolkit answers by
// laying the text out over and over. The holder asks its child's widths
// without a height and its height for the width it is given, and gives the
// child all of its own space. Asked its width for a height, it answers the
// child's narrowest width where the child fits in that height there, else its
// natural width: never a width the child is taller at than asked (the
// toolkit's boxes search on that answer and trust it). It takes the child's
// place in the row: its expansion, alignment and visibility (the child then
// fills it).
#include <gtkmm/widget.h>

namespace orlen {

Gtk::Widget* widthFirst(Gtk::Widget& child);

}  // namespace orlen
