#pragma once
// The account search without its window: the input rules, the statement, and
// how one account record becomes the 26 cells of a grid row.

#include "db/Recordset.h"
#include "util/NumberText.h"

#include <QAnyStringView>
#include <QDate>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace AccountSearch {

inline constexpr int ColumnCount = 26;
inline constexpr const char* SettlementClass = "로벤지사후불정산";

// Header text and design width of each column (index 0 is column 1); a width
// of 0 keeps the grid's default.
struct Column
{
    const char* header;
    double width;
    bool number;
};
extern const std::array<Column, ColumnCount> Columns;
// Number columns in the order the grid set-up formats them.
extern const std::array<int, 12> NumberColumns;

// The message for a search text that may not be searched, or an empty string.
QString InputError(const QString& text);
// False when the text has characters that the account tables' character set
// (euckr, which the server takes as the extended Korean code page) cannot hold:
// no account can match such a text.
bool TablesCanHold(const QString& text);
// The SELECT for a search text; every value in it is quoted.
QString Statement(const QString& text);
// The same SELECT for the one account of a grid row.
QString RowStatement(const QString& userId, qint64 appId);

// Colours, red in the lowest byte.
inline constexpr int Red = 0x0000FF;
inline constexpr int Blue = 0xFF0000;
inline constexpr int Magenta = 0xFF00FF;
inline constexpr int Black = 0x000000;

// Days from today to a date given as text; none when the text is not a date.
std::optional<int> DaysLeft(QStringView limitdate, const QDate& today);
// Text colour of the expiry date for the days left, or none for the default colour.
std::optional<int> ExpiryColor(int daysLeft);
// The digits of pgoptions from a 1-based position, read as a leading number.
short OptionPiece(QStringView pgoptions, int position, int length);

// One record of the search result as grid cells. A cell views either the
// recordset's text (its bytes, where they are ASCII) or a text made for the
// row, so filling many rows copies no text twice and makes no string for most
// cells; a Row is reused from record to record.
struct Row
{
    Row() = default;
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    std::array<QAnyStringView, ColumnCount> cells;
    std::optional<int> expiryColor; // column 6
    bool blocked = false;           // column 3 in red
    std::array<QString, ColumnCount> made;
    std::array<char, 8> regdate{};
    NumberTextBuffer size{};
};
// Field indexes of the statement's columns, looked up once per result.
struct FieldIndexes
{
    int app_id, app_name, user_id, user_name, limitdate, limituser, use_demo, app_dbsize, eorderlimit,
        regdate, extlmtuser, pgoptions, app_active, bigo, monfee, smartapp1_users, smartapp2_users, pda_r_use;
    static FieldIndexes of(const Recordset& rs);
};
// The cells of the current record; they stay valid while the recordset and the row are unchanged.
void FillRow(const Recordset& rs, const FieldIndexes& f, const QDate& today, Row& row);

} // namespace AccountSearch
