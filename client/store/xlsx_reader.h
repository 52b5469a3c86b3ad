#pragma once
// Reads the cells of one sheet of an ".xlsx" workbook (a zip of XML parts) as text.
#include <string>
#include <vector>

// Rows from row 1 to the last row that holds a cell; each row's cells from column A to its last cell
// (missing cells and rows are empty). False when the file is not a readable workbook or has no sheet
// of that name; *error then says why.
bool ReadXlsxSheet(const std::string& file, const std::string& sheet,
                   std::vector<std::vector<std::string>>* rows, std::string* error);
