// The search statement against the sandbox, and the record-to-row rules.
#include "app/AccountSearch.h"

#include "RecordingDialogs.h"
#include "TestEnv.h"
#include "db/modMySQL_Func.h"
#include "util/AppTitle.h"

using namespace AccountSearch;

namespace {

// InputError answers the message for a rejected text and an empty string for an accepted one. An
// empty text asks for a user; a text that, with blanks trimmed, has fewer than two characters
// besides % is too short. "a%" has one, and "  a  " trims to "a"; "=a" passes with two characters,
// the equal sign among them.
TEST(AccountSearchInput, RulesAndMessages)
{
    const QString enter = QStringLiteral("유저를 입력하세요.");
    const QString tooShort = QStringLiteral("%기호를 제외한 검색어를 2자 이상 입력하세요.");
    struct Case
    {
        QString text;
        QString message;
    } cases[] = {
        {"", enter}, {"%", tooShort}, {"%%", tooShort}, {"a%", tooShort}, {"  a  ", tooShort}, {"=a", ""},
        {"ab", ""},  {"%ab", ""},     {"김철", ""},      {"a b", ""},
        // Only blanks are trimmed: a tab or a full-width space counts as a character.
        {"\ta", ""}, {"a\t", ""}, {"\u3000a", ""}, {"%\u3000a%", ""}, {" \t ", tooShort}, {"\t", tooShort},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputError(c.text), c.message) << c.text.toStdString();
}

// Statement puts one condition between the fixed head and the ordering. A leading = gives an exact
// user_id match with the rest taken as typed, % and all; a leading or trailing % is kept as the
// only wildcard; any other text is wrapped in % on both sides and matched against user ID or user
// name, blanks included, as " kim " shows.
TEST(AccountSearchStatement, ThreeFormsOfCondition)
{
    const QString head = QStringLiteral(
        "SELECT a.app_id, a.app_name, u.user_id, u.user_name, p.limitdate, p.limituser, p.use_demo, p.app_dbsize, "
        "p.eorderlimit, p.regdate, p.extlmtuser, p.pgoptions, p.app_active, p.bigo, p.monfee, p.smartapp1_users, "
        "p.smartapp2_users, p.pda_r_use FROM app a, app_user u, app_priv p WHERE a.app_id = p.app_id AND "
        "u.user_id = p.user_id and p.bigo2 = '로벤지사후불정산'");
    const QString tail = QStringLiteral(" ORDER BY a.app_name, u.user_id");
    EXPECT_EQ(Statement("=kim"), head + " AND u.user_id = 'kim'" + tail);
    EXPECT_EQ(Statement("=%ab"), head + " AND u.user_id = '%ab'" + tail);
    EXPECT_EQ(Statement("kim%"), head + " AND (u.user_id LIKE 'kim%' or u.user_name LIKE 'kim%')" + tail);
    EXPECT_EQ(Statement("%kim"), head + " AND (u.user_id LIKE '%kim' or u.user_name LIKE '%kim')" + tail);
    EXPECT_EQ(Statement("k%m"), head + " AND (u.user_id LIKE '%k%m%' or u.user_name LIKE '%k%m%')" + tail);
    EXPECT_EQ(Statement(" kim "), head + " AND (u.user_id LIKE '% kim %' or u.user_name LIKE '% kim %')" + tail);
    // Quotes and backslashes never end or escape a literal.
    EXPECT_EQ(Statement("=o'brien"), head + " AND u.user_id = 'o''brien'" + tail);
    // In an exact match the backslash is doubled once, for the string literal: back\slash is
    // written back\\slash.
    EXPECT_EQ(Statement("=back\\slash"), head + " AND u.user_id = 'back\\\\slash'" + tail);
    // In a LIKE the backslash is doubled for LIKE's own escape and again for the literal, and the
    // quote is doubled: a\' becomes %a\\\\''%.
    EXPECT_EQ(Statement("a\\'"), head + " AND (u.user_id LIKE '%a\\\\\\\\''%' or u.user_name LIKE '%a\\\\\\\\''%')" + tail);
}

// Each test opens the link to app_admin on the sandbox as the desk user with the euckr character
// set, and closes it afterwards; a failed connect ends the test at once.
class AccountSearchDb : public TempProgramFolder
{
protected:
    void SetUp() override
    {
        TempProgramFolder::SetUp();
        AppTitle = QStringLiteral("테스트");
        ASSERT_TRUE(modMySQL_Func::DBInit(TestEnv::sandboxHost(), TestEnv::DeskUser, TestEnv::DeskPassword, "app_admin", "", 0,
                                          "euckr"));
    }
    void TearDown() override
    {
        modMySQL_Func::DBClose();
        TempProgramFolder::TearDown();
    }
    QStringList userIds(const QString& text)
    {
        RecordsetPtr rs;
        // The count DBQuery answers must equal the rows read; a null recordset answers "<failed>",
        // so a failed query shows as a mismatch with the expected list instead of an empty result.
        const int n = modMySQL_Func::DBQuery(rs, Statement(text));
        QStringList ids;
        if (!rs)
            return {QStringLiteral("<failed>")};
        for (; !rs->Eof(); rs->MoveNext())
            ids << rs->Value("app_name") + "/" + rs->Value("user_id");
        EXPECT_EQ(n, ids.size());
        return ids;
    }
    RecordingDialogs dialogs;
};

TEST_F(AccountSearchDb, FindsWhatTheOperatorTyped)
{
    // These rely on accounts the sandbox already holds: "kim" is wrapped in %, so kim01 in two
    // applications and kimchi all match.
    EXPECT_EQ(userIds("kim"), QStringList({"QX 모바일/kim01", "온결 ERP/kim01", "온결 ERP/kimchi"}));
    EXPECT_EQ(userIds("=kim01"), QStringList({"QX 모바일/kim01", "온결 ERP/kim01"}));
    // An exact match finds no account whose ID merely contains the text.
    EXPECT_EQ(userIds("=kim"), QStringList());
    EXPECT_EQ(userIds("%chi"), QStringList({"온결 ERP/kimchi"}));
    // The Korean text matches through user_name, with the trailing % kept as the only wildcard.
    EXPECT_EQ(userIds("김치%"), QStringList({"온결 ERP/kimchi"}));
    EXPECT_EQ(userIds("k%01"), QStringList({"QX 모바일/kim01", "온결 ERP/kim01"}));
    // Only the settlement class is ever shown.
    EXPECT_EQ(userIds("other"), QStringList());
    EXPECT_EQ(userIds("다른"), QStringList());
    // Quotes and backslashes are searched for, never executed.
    EXPECT_EQ(userIds("=o'brien"), QStringList({"온결 ERP/o'brien"}));
    EXPECT_EQ(userIds("o'b"), QStringList({"온결 ERP/o'brien"}));
    EXPECT_EQ(userIds("%'%"), QStringList({"온결 ERP/o'brien"}));
    EXPECT_EQ(userIds("=back\\slash"), QStringList({"온결 ERP/back\\slash"}));
    EXPECT_EQ(userIds("k\\sl"), QStringList({"온결 ERP/back\\slash"}));
    // Injection attempts are plain search text here: they match no account, and no box appears for
    // them either.
    EXPECT_EQ(userIds("x' OR '1'='1"), QStringList());
    EXPECT_EQ(userIds("\\' OR 1=1 -- "), QStringList());
    EXPECT_EQ(dialogs.count(), 0);
}

// DaysLeft gives the days from today to the limit date, and none for empty or unreadable text;
// ExpiryColor turns the days into a colour. With today at 12-12: 12-11 is -1 day and red, 12-12
// and 12-14 are 0 and 2 and blue, 12-15 and 12-16 are 3 and 4 and magenta, 12-17 is 5 and has no
// colour. A date with a time still reads as 12-13, 1 day, blue.
TEST(AccountSearchRows, ExpiryColoursByDaysLeft)
{
    const QDate today(2026, 12, 12);
    struct Case
    {
        QString limitdate;
        std::optional<int> color;
    } cases[] = {
        {"2026-12-11", Red},    {"2026-12-12", Blue}, {"2026-12-14", Blue},   {"2026-12-15", Magenta},
        {"2026-12-16", Magenta}, {"2026-12-17", {}},  {"2020-01-01", Red},    {"2027-12-12", {}},
        {"", {}},               {"not a date", {}},   {"2026-12-13 23:59:59", Blue},
    };
    for (const Case& c : cases) {
        const auto days = DaysLeft(c.limitdate, today);
        // No day count means no colour at all; ExpiryColor is only asked when DaysLeft answered.
        const std::optional<int> color = days ? ExpiryColor(*days) : std::nullopt;
        EXPECT_EQ(color, c.color) << c.limitdate.toStdString();
    }
}

TEST(AccountSearchRows, CellsFromARecord)
{
    // Builds a one-row recordset with the eighteen fields the statement selects, in its order, so
    // FieldIndexes::of finds each one by name.
    auto record = [](const QStringList& values) {
        static const QStringList names = {"app_id", "app_name", "user_id", "user_name", "limitdate", "limituser",
                                          "use_demo", "app_dbsize", "eorderlimit", "regdate", "extlmtuser",
                                          "pgoptions", "app_active", "bigo", "monfee", "smartapp1_users",
                                          "smartapp2_users", "pda_r_use"};
        auto rs = std::make_shared<Recordset>();
        for (const QString& n : names)
            rs->AppendField(n);
        rs->Open();
        rs->AddNew();
        for (int i = 0; i < values.size(); ++i)
            rs->SetValue(i, values[i]);
        rs->UpdateBatch();
        return rs;
    };
    const QDate today(2026, 12, 12);

    auto rs = record({"1", "온결 ERP", "kim01", "김철수", "2026-12-11", "5", "0", "2048", "10", "2021-03-15 10:00:00",
                      "2", "12340461231099", "1", "메모", "55000", "3", "1", "1"});
    Row row;
    // FillRow writes the record's cells for the 26 grid columns; expected lists them from column 1
    // to 26.
    FillRow(*rs, FieldIndexes::of(*rs), today, row);
    // The regdate "2021-03-15 10:00:00" is shortened to "21.03.15", and with pda_r_use 1 the PDA
    // count sits in column 11 while column 10 holds 0.
    const QStringList expected = {"1", "온결 ERP", "kim01", "김철수", "21.03.15", "2026-12-11", "5", "2", "10",
                                  "0", "46", "3", "1", "2", "1", "1", "2", "3", "4", "1", "23", "1", "99",
                                  "55000", "메모", "1"};
    QStringList cells;
    for (QAnyStringView cell : row.cells)
        cells << cell.toString();
    EXPECT_EQ(cells, expected);
    // A limit date one day before today gives red; app_active 1 leaves the row unblocked.
    EXPECT_EQ(row.expiryColor, Red);
    EXPECT_FALSE(row.blocked);

    // Left-hand PDA, short options, a blocked account, empty values everywhere else.
    rs = record({"2", "x", "u", "", "", "", "", "", "", "", "", "0000004", "0", "", "", "", "", "0"});
    FillRow(*rs, FieldIndexes::of(*rs), today, row);
    // With pda_r_use 0 the count moves to column 10 (cells[9]) and column 11 shows 0.
    EXPECT_EQ(row.cells[9].toString(), "4");
    EXPECT_EQ(row.cells[10].toString(), "0");
    // Options too short for columns 16 to 23 give 0 in each; cells counts from 0, so column col is
    // cells[col - 1].
    for (int col : {16, 17, 18, 19, 20, 21, 22, 23})
        EXPECT_EQ(row.cells[col - 1].toString(), "0") << col;
    // Empty fields give empty cells, here in column 15 and column 5.
    EXPECT_EQ(row.cells[14].toString(), "");
    EXPECT_EQ(row.cells[4].toString(), "");
    EXPECT_FALSE(row.expiryColor);
    // app_active 0 blocks the row and writes 0 into column 26.
    EXPECT_TRUE(row.blocked);
    EXPECT_EQ(row.cells[25].toString(), "0");
}

} // namespace
