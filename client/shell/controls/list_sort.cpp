/*
 * Sorts row indexes instead of the rows themselves: keys "b", "a" in ascending order give 1, 0.
 */
#include "client/shell/controls/list_sort.h"

#include <algorithm>
#include <numeric>

std::vector<int> SortOrderByColumn(int column, bool ascending, const std::vector<std::u16string>& keys) {
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    if (column < 1 || column > 3) return order;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Descending swaps the operands; negating the result would make equal keys compare as less
        // and break the sort's ordering rule.
        return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
    });
    return order;
}
