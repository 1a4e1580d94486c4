/*
 * Builds the account search: it checks the operator's search text, turns it into a SELECT over
 * app, app_user and app_priv that is limited to one settlement class, and fills each result row's
 * display cells from a recordset. Statement and RowStatement both start from the same select text,
 * so they return the same columns. FillRow needs the FieldIndexes taken from the same recordset.
 * It leaves row.cells as views into row.made, row.regdate, static digit texts or the recordset's
 * own texts, so the Row and recordset must stay alive as long as the cells are read.
 */
#include "AccountSearch.h"

#include "db/modMySQL_Func.h"
#include "os/AnsiCodec.h"
#include "util/NumberText.h"
#include "util/TrimBlanks.h"
#include "util/Val.h"

#include <QDateTime>
#include <algorithm>
#include <cstdio>

namespace AccountSearch {

// There is one entry per cell index that FillRow writes, 0 to 25, so each header lines up with its
// cell.
const std::array<Column, ColumnCount> Columns = {{
    {"appid", 0, false},      {"프로그램", 8.58, false}, {"유저ID", 6.75, false}, {"유저명", 9.00, false},
    {"구매", 6.00, false},    {"사용기한", 0, false},    {"동접", 3.00, true},    {"주문", 3.00, true},
    {"e수발", 4.37, true},    {"PDA-L", 4.00, true},     {"PDA-R", 4.62, true},   {"영업", 4.00, true},
    {"관리", 3.87, true},     {"용량", 4.50, true},      {"정", 3.00, true},      {"BA", 2.50, false},
    {"PS", 2.50, false},      {"☏", 2.50, false},        {"차", 2.50, false},     {"오픈", 2.25, false},
    {"계좌연동", 3.50, true}, {"보안옵션", 4.25, false}, {"SMT발주", 4.25, true}, {"적용요금", 9.08, true},
    {"메모1", 10.75, false},  {"차단", 0, false},
}};

const std::array<int, 12> NumberColumns = {7, 8, 9, 10, 11, 12, 13, 21, 23, 14, 15, 24};

// An empty result means the text is accepted. Percent signs are removed before the length check,
// so "%ab" passes but "%a%" fails, leaving one character.
QString InputError(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("유저를 입력하세요.");
    QString rest = text;
    rest.remove(QLatin1Char('%'));
    if (TrimBlanks(rest).size() < 2)
        return QStringLiteral("%기호를 제외한 검색어를 2자 이상 입력하세요.");
    return QString();
}

namespace {

// A LIKE pattern keeps the operator's % and _, but a backslash typed is a
// backslash searched for, not the pattern's escape character.
QString likeLiteral(QString text)
{
    // The backslashes are doubled before quoting, so "a\b" becomes the pattern a\\b and matches a
    // literal backslash.
    return modMySQL_Func::SQLQuoted(text.replace(QLatin1Char('\\'), QLatin1String("\\\\")));
}

} // namespace

bool TablesCanHold(const QString& text)
{
    // True only when every character of the text has a CP949 encoding.
    return AnsiCodec(AnsiCodec::Kind::Cp949).canEncode(text);
}

namespace {

QString selectOfClass()
{
    // Both statements add their conditions with " AND …" after this, so the text must keep ending
    // in the settlement-class condition.
    return QStringLiteral("SELECT a.app_id, a.app_name, u.user_id, u.user_name") +
           QStringLiteral(", p.limitdate, p.limituser, p.use_demo, p.app_dbsize, p.eorderlimit") +
           QStringLiteral(", p.regdate, p.extlmtuser, p.pgoptions, p.app_active, p.bigo, p.monfee") +
           QStringLiteral(", p.smartapp1_users, p.smartapp2_users, p.pda_r_use") +
           QStringLiteral(" FROM app a, app_user u, app_priv p") +
           QStringLiteral(" WHERE a.app_id = p.app_id AND u.user_id = p.user_id") +
           QStringLiteral(" and p.bigo2 = '") + QString::fromUtf8(SettlementClass) + QLatin1Char('\'');
}

} // namespace

QString RowStatement(const QString& userId, qint64 appId)
{
    // The app id is a number, so it is appended as digits without quotes, and the user id is
    // quoted.
    return selectOfClass() + QStringLiteral(" AND u.user_id = '") + modMySQL_Func::SQLQuoted(userId) +
           QStringLiteral("' AND p.app_id = ") + QString::number(appId);
}

// There are three forms. "=kim" matches user_id exactly. "%kim" or "kim%" is used as the LIKE
// pattern as typed. Plain "kim" becomes '%kim%' and is matched against both the id and the name.
QString Statement(const QString& text)
{
    QString sql = selectOfClass();
    if (text.startsWith(QLatin1Char('='))) {
        sql +=
            QStringLiteral(" AND u.user_id = '") + modMySQL_Func::SQLQuoted(text.mid(1)) + QLatin1Char('\'');
    } else if (text.startsWith(QLatin1Char('%')) || text.endsWith(QLatin1Char('%'))) {
        const QString pattern = likeLiteral(text);
        sql += QStringLiteral(" AND (u.user_id LIKE '") + pattern + QLatin1Char('\'') +
               QStringLiteral(" or u.user_name LIKE '") + pattern + QLatin1Char('\'') + QLatin1Char(')');
    } else {
        const QString pattern = likeLiteral(text);
        sql += QStringLiteral(" AND (u.user_id LIKE '%") + pattern + QStringLiteral("%'") +
               QStringLiteral(" or u.user_name LIKE '%") + pattern + QStringLiteral("%'") + QLatin1Char(')');
    }
    return sql + QStringLiteral(" ORDER BY a.app_name, u.user_id");
}

namespace {

int digitsAt(QStringView t, qsizetype at, int count)
{
    // Gives -1 at the first non-digit. The caller must make sure at+count is within t, which
    // isoDate does by checking the size first.
    int value = 0;
    for (int k = 0; k < count; ++k) {
        const char16_t c = t[at + k].unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "yyyy-MM-dd", with or without a time after it, as the server delivers dates;
// read by hand because every row of a search has two of them.
QDate isoDate(QStringView t)
{
    // A date is accepted as "yyyy-MM-dd" alone or followed by a space or T and a time. A month or
    // day out of range still gives an invalid QDate.
    if (t.size() < 10 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-') ||
        (t.size() > 10 && t[10] != QLatin1Char(' ') && t[10] != QLatin1Char('T')))
        return QDate();
    const int y = digitsAt(t, 0, 4), m = digitsAt(t, 5, 2), d = digitsAt(t, 8, 2);
    return y < 0 || m < 0 || d < 0 ? QDate() : QDate(y, m, d);
}

QDate dateOf(QStringView text)
{
    // The untrimmed text is tried first because server dates need no trimming. Then come the
    // trimmed text, "yyyy/MM/dd" in the first ten characters, and finally eight bare digits. If
    // none of these reads, the date is invalid.
    QDate d = isoDate(text);
    if (d.isValid())
        return d;
    const QStringView t = text.trimmed();
    d = isoDate(t);
    if (!d.isValid())
        d = QDate::fromString(t.left(10).toString(), QStringLiteral("yyyy/MM/dd"));
    if (!d.isValid())
        d = QDate::fromString(t.toString(), QStringLiteral("yyyyMMdd"));
    return d;
}

// Small whole numbers as texts that need no string, so the option digits of a
// large result cost no allocation per cell.
std::optional<QLatin1StringView> smallNumber(int value)
{
    // The table is built once, on the first call. Each 4-byte entry holds up to three digits and a
    // NUL, and the views point into this static storage.
    static const auto digits = [] {
        std::array<std::array<char, 4>, 1000> texts{};
        for (int i = 0; i < 1000; ++i)
            std::snprintf(texts[static_cast<size_t>(i)].data(), 4, "%d", i);
        return texts;
    }();
    if (value < 0 || value >= 1000)
        return std::nullopt;
    const char* text = digits[static_cast<size_t>(value)].data();
    return QLatin1StringView(text, value < 10 ? 1 : value < 100 ? 2 : 3);
}

} // namespace

std::optional<int> DaysLeft(QStringView limitdate, const QDate& today)
{
    // The result is negative once the date has passed. It is nothing when the limit date cannot be
    // read.
    const QDate d = dateOf(limitdate);
    if (!d.isValid())
        return std::nullopt;
    return static_cast<int>(today.daysTo(d));
}

std::optional<int> ExpiryColor(int daysLeft)
{
    // For example, -1 days gives Red, 0 to 2 give Blue, 3 to 4 give Magenta, and 5 or more give no
    // colour.
    if (daysLeft < 0)
        return Red;
    if (daysLeft < 3)
        return Blue;
    if (daysLeft < 5)
        return Magenta;
    return std::nullopt;
}

short OptionPiece(QStringView pgoptions, int position, int length)
{
    // The position is 1-based: with "12345678", position 6 and length 2 read "67", which gives 67.
    // The result is clamped into the range of a short.
    const double v = Val(pgoptions.mid(position - 1).left(length));
    return static_cast<short>(std::clamp(v, -32768.0, 32767.0));
}

FieldIndexes FieldIndexes::of(const Recordset& rs)
{
    // The indexes are looked up once per recordset so that each row is read by index. The order
    // must match the members of FieldIndexes.
    return {rs.FieldIndex("app_id"),          rs.FieldIndex("app_name"),
            rs.FieldIndex("user_id"),         rs.FieldIndex("user_name"),
            rs.FieldIndex("limitdate"),       rs.FieldIndex("limituser"),
            rs.FieldIndex("use_demo"),        rs.FieldIndex("app_dbsize"),
            rs.FieldIndex("eorderlimit"),     rs.FieldIndex("regdate"),
            rs.FieldIndex("extlmtuser"),      rs.FieldIndex("pgoptions"),
            rs.FieldIndex("app_active"),      rs.FieldIndex("bigo"),
            rs.FieldIndex("monfee"),          rs.FieldIndex("smartapp1_users"),
            rs.FieldIndex("smartapp2_users"), rs.FieldIndex("pda_r_use")};
}

void FillRow(const Recordset& rs, const FieldIndexes& f, const QDate& today, Row& row)
{
    auto& c = row.cells;
    // The string is stored in row.made before the cell views it, so the view never points at a
    // temporary.
    auto make = [&row](int index, QString text) {
        row.made[static_cast<size_t>(index)] = std::move(text);
        row.cells[static_cast<size_t>(index)] = row.made[static_cast<size_t>(index)];
    };
    auto number = [&row, &make](int index, int value) {
        if (const auto text = smallNumber(value))
            row.cells[static_cast<size_t>(index)] = *text;
        else
            make(index, QString::number(value));
    };
    c[0] = rs.ValueText(f.app_id);
    c[1] = rs.ValueText(f.app_name);
    c[2] = rs.ValueText(f.user_id);
    c[3] = rs.ValueText(f.user_name);
    const QStringView regdate = rs.ValueView(f.regdate);
    // The date check has already seen these digits, so "yyyy-MM-dd" is copied straight to
    // "yy.MM.dd" without a QDate round trip.
    if (isoDate(regdate).isValid()) {
        // yy.MM.dd of digits the date check has seen
        const int from[] = {2, 3, -1, 5, 6, -1, 8, 9};
        for (size_t i = 0; i < row.regdate.size(); ++i)
            row.regdate[i] = from[i] < 0 ? '.' : static_cast<char>(regdate[from[i]].unicode());
        c[4] = QLatin1StringView(row.regdate.data(), qsizetype(row.regdate.size()));
    } else if (const QDate reg = dateOf(regdate); reg.isValid()) {
        make(4, reg.toString(QStringLiteral("yy.MM.dd")));
    } else {
        c[4] = rs.ValueText(f.regdate);
    }
    c[5] = rs.ValueText(f.limitdate);
    const std::optional<int> days = DaysLeft(rs.ValueView(f.limitdate), today);
    // There is no colour when the limit date cannot be read or when five or more days remain.
    row.expiryColor = days ? ExpiryColor(*days) : std::nullopt;
    c[6] = rs.ValueText(f.limituser);
    c[7] = rs.ValueText(f.extlmtuser);
    c[8] = rs.ValueText(f.eorderlimit);

    const QStringView pgoptions = rs.ValueView(f.pgoptions);
    // Options stored as digits alone (as they are) are read straight from them.
    const bool digitsOnly = std::all_of(pgoptions.begin(), pgoptions.end(), [](QChar ch) {
        return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    });
    auto piece = [&pgoptions, digitsOnly](int position, int length) {
        if (!digitsOnly)
            return int(OptionPiece(pgoptions, position, length));
        int value = 0;
        // The loop stops at the end of the text, so position 6 with length 2 on "1234567" reads
        // only "7", giving 7.
        for (qsizetype k = position - 1; k < std::min<qsizetype>(position - 1 + length, pgoptions.size());
             ++k)
            value = value * 10 + (pgoptions[k].unicode() - '0');
        return value;
    };
    const int pda = piece(6, 2);
    // The PDA count goes to cell 10 when pda_r_use reads 1, and to cell 9 otherwise. The other of
    // the two cells gets 0.
    const bool rightHand = Val(rs.ValueView(f.pda_r_use)) == 1;
    number(9, rightHand ? 0 : pda);
    number(10, rightHand ? pda : 0);
    c[11] = rs.ValueText(f.smartapp1_users);
    c[12] = rs.ValueText(f.smartapp2_users);
    c[13] = NumberText15(Val(rs.ValueView(f.app_dbsize)) / 1024.0, row.size);
    // An unknown demo flag is not an official account.
    const QStringView demo = rs.ValueView(f.use_demo);
    // The cell is "1" only when a demo flag is present and reads 0.
    c[14] = !demo.isEmpty() && Val(demo) == 0 ? QLatin1StringView("1") : QLatin1StringView("");

    // Each entry is {cell, 1-based position in pgoptions, length}. For example, {22, 12, 3} fills
    // cell 22 from characters 12 to 14.
    static const int pieces[][3] = {{15, 1, 1}, {16, 2, 1}, {17, 3, 1},  {18, 4, 1},
                                    {19, 8, 1}, {20, 9, 2}, {21, 11, 1}, {22, 12, 3}};
    for (const auto& p : pieces)
        number(p[0], piece(p[1], p[2]));

    const QStringView active = rs.ValueView(f.app_active);
    // An empty app_active does not block the row. Only a value that reads as 0 does.
    row.blocked = !active.isEmpty() && Val(active) == 0;
    c[25] = rs.ValueText(f.app_active);
    c[23] = rs.ValueText(f.monfee);
    c[24] = rs.ValueText(f.bigo);
}

} // namespace AccountSearch
