#pragma once
// Sorting lists of large values stably: the positions are sorted, then each
// value is moved once.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace orlen {

// Sorts stably by `less` of two positions, moving each element once: the
// items are large, and a sort that swaps them whole costs more than the rest
// of the step.
template <class T, class Less>
void sortStably(std::vector<T>& items, Less less) {
    // Airings and rows mostly come in order: a list already sorted stays as
    // it is.
    bool inOrder = true;
    for (std::size_t i = 1; i < items.size() && inOrder; ++i) inOrder = !less(i, i - 1);
    if (inOrder) return;
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (std::size_t i : order) sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

}  // namespace orlen
