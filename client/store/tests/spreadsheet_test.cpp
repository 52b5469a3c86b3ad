#include "client/store/spreadsheet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "client/store/tests/store_fixture.h"
#include "client/store/xlsx_reader.h"

namespace {

class SpreadSheetTest : public ::testing::Test {
  protected:
    void SetUp() override { m_dir = MakeTempDir(); }
    void TearDown() override { RemoveTree(m_dir); }
    std::string m_dir;
};

// Runs a Python script (from a file beside the workbook) and returns what it prints.
std::string RunPython(const std::string& dir, const std::string& script) {
    std::string file = dir + "/reader.py";
    std::ofstream(file) << script;
    // Debian's interpreter, which has python3-openpyxl.
    std::string command = "/usr/bin/python3 " + file + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

// The cell text of data row i, column c: quotes, the workbook separator, Chinese text and empty cells.
std::string CellText(int i, int c) {
    switch (c) {
        case 0:
            return std::to_string(i);
        case 1:
            return "say \"hi\" ,;.? it's";
        case 2:
            return i % 3 == 0 ? std::string() : "录像 " + std::to_string(i);
        default:
            return "=1+" + std::to_string(i);  // data, never a formula
    }
}

TEST_F(SpreadSheetTest, WorkbookOfFiveThousandRowsReadsBackInAnotherReader) {
    std::string file = m_dir + "/log.xlsx";
    {
        CSpreadSheet sheet(file, "Export query log information", true);
        sheet.BeginUpdate();
        ASSERT_TRUE(sheet.SetHeaderRow({"No.", "Content", "Source", "About"}));
        for (int i = 1; i <= 5000; ++i)
            ASSERT_TRUE(sheet.PutRow({CellText(i, 0), CellText(i, 1), CellText(i, 2), CellText(i, 3)}));
        EXPECT_EQ(sheet.GetTotalRows(), 5001);
        ASSERT_TRUE(sheet.SaveChanges()) << sheet.GetLastError();
    }
    // The independent reader prints each row as tab-joined cells, None as "<none>".
    std::string out =
        RunPython(m_dir,
                  "import openpyxl\n"
                  "ws = openpyxl.load_workbook(\"" +
                      file +
                      "\")[\"Export query log information\"]\n"
                      "for row in ws.iter_rows(values_only=True):\n"
                      "    print(\"\\t\".join(\"<none>\" if v is None else str(v) for v in row))\n");
    std::string expected = "No.\tContent\tSource\tAbout\n";
    for (int i = 1; i <= 5000; ++i) {
        std::string third = CellText(i, 2);
        expected += CellText(i, 0) + "\t" + CellText(i, 1) + "\t" + (third.empty() ? "<none>" : third) +
                    "\t" + CellText(i, 3) + "\n";
    }
    // The first differing line, not the whole text, when they differ.
    size_t at = 0;
    while (at < out.size() && at < expected.size() && out[at] == expected[at]) ++at;
    size_t line = expected.rfind('\n', at == 0 ? 0 : at - 1);
    line = line == std::string::npos ? 0 : line + 1;
    EXPECT_EQ(out.substr(line, 200), expected.substr(line, 200));

    // Our own reader loads it back, and keeps a backup of it when asked.
    CSpreadSheet again(file, "Export query log information", true);
    EXPECT_EQ(again.GetTotalRows(), 5001);
    EXPECT_EQ(again.GetTotalColumns(), 4);
    std::string value;
    ASSERT_TRUE(again.GetCell(value, 2, 4000));
    EXPECT_EQ(value, CellText(3999, 1));
    ASSERT_TRUE(again.GetCell(value, "Source", 10));  // row 10 is data row 9
    EXPECT_EQ(value, "");
    EXPECT_TRUE(again.GetBackupStatus());
    std::string sheets =
        RunPython(m_dir, "import openpyxl\nprint(openpyxl.load_workbook(\"" + file + "\").sheetnames)\n");
    EXPECT_NE(sheets.find("CSpreadSheetBackup"), std::string::npos);
}

TEST_F(SpreadSheetTest, WorkbookRulesOnHeaders) {
    CSpreadSheet sheet(m_dir + "/x.XLSX", "s", false);
    EXPECT_TRUE(sheet.IsWorkbook());
    EXPECT_FALSE(sheet.PutRow({"a"}));
    EXPECT_EQ(sheet.GetLastError(), "No header row. Add header row first\n");
    EXPECT_FALSE(sheet.SetHeaderRow({"A", "B", "A"}));
    EXPECT_EQ(sheet.GetLastError(), "Duplicate header row field:A\n");
    ASSERT_TRUE(sheet.SetHeaderRow({"A", "B"}));
    EXPECT_FALSE(sheet.PutRow({"1", "2", "3"}));
    ASSERT_TRUE(sheet.PutRow({"x", "y"}));
    ASSERT_TRUE(sheet.ReplaceRow({"z"}, {"x"}));
    std::string value;
    ASSERT_TRUE(sheet.GetCell(value, 1, 2));
    EXPECT_EQ(value, "z");
}

TEST_F(SpreadSheetTest, TextFileRowsAndCells) {
    std::string file = m_dir + "/t.txt";
    CSpreadSheet sheet(file, "\t", false);
    EXPECT_FALSE(sheet.IsWorkbook());
    ASSERT_TRUE(sheet.SetHeaderRow({"A", "B", "A"}));  // a text file takes equal names
    ASSERT_TRUE(sheet.PutRow({"1", "中文"}));
    ASSERT_TRUE(sheet.PutRow({"x", "y"}, 5));  // padded with blank rows
    EXPECT_EQ(sheet.GetTotalRows(), 5);
    std::vector<std::string> cells;
    ASSERT_TRUE(sheet.GetRow(cells, 3));
    EXPECT_EQ(cells, (std::vector<std::string>{"", "", ""}));
    EXPECT_FALSE(sheet.GetRow(cells, 6));
    EXPECT_EQ(sheet.GetColumnIndex("c"), 3);
    EXPECT_EQ(sheet.GetColumnIndex("AB"), 28);
    EXPECT_EQ(sheet.GetColumnIndex("AB", false), 0);
    EXPECT_EQ(sheet.GetColumnIndex("B", false), 2);

    // On disk: UTF-16LE without a byte-order mark, CR LF after every row.
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\"\0A\0", 4));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4));

    CSpreadSheet again(file, "\t", true);
    ASSERT_TRUE(again.GetCell(cells.emplace_back(), 2, 2));
    EXPECT_EQ(cells.back(), "中文");
    EXPECT_TRUE(std::ifstream(file + ".bak").good());
}

// Workbooks made by hand: cell references out of the sheet's range, a shared string that does not exist,
// are refused (the sheet loads empty); a plain inline string loads.
TEST_F(SpreadSheetTest, HandMadeWorkbooksAreReadWithinBounds) {
    struct Case {
        const char* row;
        int rows;
    };
    for (const Case& c :
         {Case{"<row r=\"1\"><c r=\"AAAAAAAAAAAAAAAAAAAAAAA1\" t=\"inlineStr\"><is><t>x</t></is></c></row>",
               0},
          Case{"<row r=\"99999999999999999999999\"><c t=\"inlineStr\"><is><t>x</t></is></c></row>", 0},
          Case{"<row r=\"-3\"><c t=\"inlineStr\"><is><t>x</t></is></c></row>", 0},
          Case{"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>", 0},
          Case{"<row r=\"65537\"><c t=\"inlineStr\"><is><t>x</t></is></c></row>", 0},  // past A1:IV65536
          Case{"<row r=\"1\"><c r=\"IW1\" t=\"inlineStr\"><is><t>x</t></is></c></row>", 0},  // past IV
          // Few bytes that would claim a cell in every column of 5000 rows.
          Case{"' + ''.join('<row r=\"%d\"><c r=\"IV%d\" t=\"inlineStr\"><is><t>x</t></is></c></row>' % (i, "
               "i) "
               "for i in range(1, 5001)) + '",
               0},
          Case{"<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>h</t></is></c></row>", 1}}) {
        std::string file = m_dir + "/hand.xlsx";
        std::string out = RunPython(
            m_dir, std::string("import zipfile\n"
                               "z = zipfile.ZipFile('") +
                       file +
                       "', 'w')\n"
                       "z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"r\"><sheets><sheet name=\"s\" "
                       "r:id=\"rId1\"/></sheets></workbook>')\n"
                       "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" "
                       "Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
                       "z.writestr('xl/worksheets/sheet1.xml', '<worksheet><sheetData>" +
                       c.row + "</sheetData></worksheet>')\nz.close()\n");
        ASSERT_EQ(out, "");
        CSpreadSheet sheet(file, "s", false);
        EXPECT_EQ(sheet.GetTotalRows(), c.rows) << c.row;
        if (c.rows) {
            std::string value;
            EXPECT_TRUE(sheet.GetCell(value, 2, 1));
            EXPECT_EQ(value, "h");
        }
    }
}

// 24 rows of 256 cells that all name one shared string of 400,000 bytes: a file of a few kilobytes that
// would ask for 2.4 GB as text. The load is refused with a message, and the file stays as it was.
TEST_F(SpreadSheetTest, WorkbookOfOneHugeSharedStringIsRefused) {
    std::string file = m_dir + "/shared.xlsx";
    std::string out = RunPython(
        m_dir,
        "import zipfile\n"
        "z = zipfile.ZipFile('" +
            file +
            "', 'w', zipfile.ZIP_DEFLATED)\n"
            "z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"r\"><sheets><sheet name=\"s\" "
            "r:id=\"rId1\"/></sheets></workbook>')\n"
            "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" "
            "Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
            "z.writestr('xl/sharedStrings.xml', '<sst><si><t>' + 'x' * 400000 + '</t></si></sst>')\n"
            "cols = [chr(65 + i // 26 - 1) + chr(65 + i % 26) if i >= 26 else chr(65 + i) for i in "
            "range(256)]\n"
            "rows = ''.join('<row r=\"%d\">' % r + ''.join('<c r=\"%s%d\" t=\"s\"><v>0</v></c>' % (c, r) "
            "for c in cols) + '</row>' for r in range(1, 25))\n"
            "z.writestr('xl/worksheets/sheet1.xml', '<worksheet><sheetData>' + rows + "
            "'</sheetData></worksheet>')\nz.close()\n");
    ASSERT_EQ(out, "");
    std::ifstream in(file, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), {});
    ASSERT_LT(before.size(), 64u * 1024);

    std::vector<std::vector<std::string>> rows;
    std::string error;
    EXPECT_FALSE(ReadXlsxSheet(file, "s", &rows, &error));
    EXPECT_EQ(error, "The workbook holds more text than can be loaded\n");
    EXPECT_TRUE(rows.empty());

    CSpreadSheet sheet(file, "s", true);
    EXPECT_EQ(sheet.GetTotalRows(), 0);
    EXPECT_EQ(sheet.GetLastError(), error);
    std::ifstream again(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
    EXPECT_FALSE(std::ifstream(file + ".bak").good());
}

// A cell that holds the quoted separator stays one cell: the workbook keeps cells, not row texts.
TEST_F(SpreadSheetTest, CellsWithSeparatorAndQuotesKeepTheirRow) {
    std::string file = m_dir + "/cells.xlsx";
    {
        CSpreadSheet sheet(file, "s", false);
        sheet.BeginUpdate();
        ASSERT_TRUE(sheet.SetHeaderRow({"A", "B", "C"}));
        ASSERT_TRUE(sheet.PutRow({"x\",;.?\"y", "\"", "last"}));
        ASSERT_TRUE(sheet.SaveChanges());
        EXPECT_FALSE(sheet.PutCell("v", -1, 2));
        EXPECT_EQ(sheet.GetLastError(), "Column cannot be negative\n");
    }
    CSpreadSheet loaded(file, "s", false);
    std::vector<std::string> cells;
    ASSERT_TRUE(loaded.GetRow(cells, 2));
    EXPECT_EQ(cells, (std::vector<std::string>{"x\",;.?\"y", "\"", "last"}));
}

TEST(SpreadSheetRows, RowTextsSplitAsStored) {
    struct Case {
        const char* text;
        std::vector<std::string> cells;
    };
    for (const Case& c : {Case{"\"a\",\"b\"", {"a", "b"}}, Case{"a,b", {"a", "b"}}, Case{"\"x\"", {"x"}},
                          Case{"plain", {"plain"}}, Case{"\"q\"\"\",\"\"", {"q\"\"", ""}}}) {
        // The raw row text goes through a file: PutRow always quotes its cells.
        std::string dir = MakeTempDir();
        std::u16string text;
        for (char ch : std::string(c.text)) text.push_back(static_cast<char16_t>(ch));
        std::ofstream(dir + "/r.csv", std::ios::binary)
            .write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
        CSpreadSheet loaded(dir + "/r.csv", ",", false);
        std::vector<std::string> cells;
        ASSERT_TRUE(loaded.GetRow(cells, 1));
        EXPECT_EQ(cells, c.cells) << c.text;
        RemoveTree(dir);
    }
}

}  // namespace
