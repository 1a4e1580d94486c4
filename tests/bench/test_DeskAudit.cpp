// The audit of many desks' changes: each way a desk's word, the log and the accounts can part.
#include "DeskAudit.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace DeskAudit;

namespace {

const QString Block = QStringLiteral("차단");
const QString Unblock = QStringLiteral("해제");
const QString A = QStringLiteral("BENCH-DESK-001");
const QString B = QStringLiteral("BENCH-DESK-002");

// Two accounts: hot (blocked by A, unblocked by B, blocked by A again) and calm (unchanged).
struct Day
{
    QList<Change> told{{A, "hot", 1, 0}, {B, "hot", 1, 1}, {A, "hot", 1, 0}};
    QList<LogRow> rows{{10, A, "hot", 1, Block}, {11, B, "hot", 1, Unblock}, {14, A, "hot", 1, Block}};
    QList<Account> accounts{{"hot", 1, 1, 0}, {"calm", 2, 1, 1}};
    QList<Change> tokens = told;
};

QStringList described(const QList<Mismatch>& mismatches)
{
    QStringList out;
    for (const Mismatch& m : mismatches)
        out << m.account + QLatin1Char(' ') + m.desk + QStringLiteral(": ") + m.what;
    return out;
}

} // namespace

TEST(DeskAudit, DayThatAddsUpHasNoMismatch)
{
    const Day day;
    EXPECT_TRUE(check(day.told, day.rows, day.accounts, &day.tokens).isEmpty())
        << described(check(day.told, day.rows, day.accounts, &day.tokens)).join('\n').toStdString();
}

// Each fault is one change to the day that adds up; the audit names the account and the desk.
TEST(DeskAudit, EachFaultIsNamedByAccountAndDesk)
{
    struct Case
    {
        const char* fault;
        std::function<void(Day&)> make;
        QStringList expected; // "account desk" of each mismatch
    };
    const std::vector<Case> cases = {
        {"a row for a change the desk was not told of (a block reported as failed that was made)",
         [](Day& d) { d.told.removeLast(); },
         {"hot/1 BENCH-DESK-001"}},
        {"a change reported as made without its row",
         [](Day& d) {
             d.told.append({B, "calm", 2, 0});
             d.tokens.append({B, "calm", 2, 0});
         },
         {"calm/2 BENCH-DESK-002", "calm/2 BENCH-DESK-002"}},
        {"another desk's change credited: A was told of B's unblock, which B was told failed",
         [](Day& d) { d.told[1].desk = A; },
         {"hot/1 BENCH-DESK-001", "hot/1 BENCH-DESK-002"}},
        {"the account does not end in the state of its last change",
         [](Day& d) { d.accounts[0].last = 1; },
         {"hot/1 BENCH-DESK-001"}},
        {"two blocks in a row: a change made from the state it asked for",
         [](Day& d) {
             d.rows[1].bigo = Block;
             d.told[1].newValue = 0;
             d.tokens[1].newValue = 0;
         },
         {"hot/1 BENCH-DESK-002", "hot/1 BENCH-DESK-001"}},
        {"the server recorded a change made that left no row",
         [](Day& d) {
             d.tokens.append({A, "calm", 2, 0});
         },
         {"calm/2 BENCH-DESK-001"}},
        {"a row with a remark no change writes",
         [](Day& d) {
             d.rows.append({20, A, "calm", 2, QStringLiteral("forged")});
         },
         {"calm/2 BENCH-DESK-001"}},
    };
    for (const Case& c : cases) {
        Day day;
        c.make(day);
        const QList<Mismatch> found = check(day.told, day.rows, day.accounts, &day.tokens);
        QStringList named;
        for (const Mismatch& m : found)
            named << m.account + QLatin1Char(' ') + m.desk;
        EXPECT_EQ(named, c.expected) << c.fault << "\n" << described(found).join('\n').toStdString();
    }
}

// The rows are judged in the order the server wrote them, whatever order they were read in.
TEST(DeskAudit, RowsAreOrderedByTheirIds)
{
    Day day;
    std::reverse(day.rows.begin(), day.rows.end());
    EXPECT_TRUE(check(day.told, day.rows, day.accounts, &day.tokens).isEmpty());
    day.rows[0].id = 9; // A's last block now comes first: block, block, unblock
    EXPECT_FALSE(check(day.told, day.rows, day.accounts, &day.tokens).isEmpty());
}

// Without the server's tokens (changes by the desk's own statements) the rest still holds.
TEST(DeskAudit, WithoutTokensTheDesksWordAndTheRowsDecide)
{
    Day day;
    EXPECT_TRUE(check(day.told, day.rows, day.accounts).isEmpty());
    day.told.removeFirst();
    EXPECT_EQ(check(day.told, day.rows, day.accounts).size(), 1);
}
