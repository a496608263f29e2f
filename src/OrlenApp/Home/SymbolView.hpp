#pragma once
// The symbol widget lives with the menu kit's bridge, below the views that
// use it.
#include "MenuKit/SymbolView.hpp"
