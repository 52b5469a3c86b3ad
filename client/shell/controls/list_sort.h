#pragma once
// The order of a list's rows after a sort by one column: rows compare by their lower-cased texts
// (ordinal), for the columns 1 to 3 only; every other column leaves all rows equal. Stable: equal
// rows keep their order, in either direction.
#include <string>
#include <vector>

// keys[i]: row i's lower-cased text in the sort column. Returns the old row index of each new row.
std::vector<int> SortOrderByColumn(int column, bool ascending, const std::vector<std::u16string>& keys);
