// Korean text end to end through the main window: the names the grid shows,
// a search typed in Korean, the audit row of a block and the statement in the
// SQL log. Runs against the plain sandbox and again against its legacy mode.
#include "MainWindowFixture.h"

#include "app/AccountSearch.h"
#include "db/modMySQL_Func.h"
#include "os/Clock.h"
#include "os/ProgramFolder.h"
#include "os/SettingsStore.h"
#include "util/AppTitle.h"

#include <QFile>
#include <QPushButton>

#include <algorithm>

namespace {

class KoreanTextTest : public MainWindowFixture
{
  protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Every statement is slow enough for the slow log.
        SaveSetting(AppTitle, QStringLiteral("Config"), QStringLiteral("SQLSlowTime"), QStringLiteral("0"));
    }

    // The statements of today's slow log, decoded.
    QStringList slowLog() const
    {
        QFile file(ProgramFolder::join(
            folder(),
            QStringLiteral("log/SQLLog_%1_slow.dat").arg(Clock::now().toString(QStringLiteral("MMdd")))));
        QStringList statements;
        if (!file.open(QIODevice::ReadOnly))
            return statements;
        for (const QByteArray& line : file.readAll().split('\n')) {
            QString text;
            if (!line.trimmed().isEmpty() &&
                modMySQL_Func::DecodeLogLine(QString::fromLatin1(line.trimmed()), &text))
                statements << text;
        }
        return statements;
    }
};

TEST_F(KoreanTextTest, SearchShowsAndFindsKoreanNames)
{
    openWindow();
    const struct
    {
        const char* typed;
        const char* userId;
        const char* userName;
    } cases[] = {
        {"kim", "kim01", "김철수"},
        {"kim", "kimchi", "김치 상사"},
        {"백슬래시", "back\\slash", "백슬래시"},
        {"김치", "kimchi", "김치 상사"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        search(QString::fromUtf8(k.typed));
        const int row = rowOf(QString::fromUtf8(k.userId));
        ASSERT_GT(row, 0) << userIds().join(' ').toStdString();
        EXPECT_EQ(cell(4, row), QString::fromUtf8(k.userName));
        // The statement as run, Korean included, is what the log keeps.
        const QStringList log = slowLog();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.last().contains(AccountSearch::Statement(QString::fromUtf8(k.typed)) + ";\t -> "))
            << log.last().toStdString();
    }
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(KoreanTextTest, BlockWritesAReadableAuditRow)
{
    openWindow();
    search(QStringLiteral("가나 상사"));
    const int row = rowOf(QStringLiteral("ftest_a"));
    ASSERT_GT(row, 0);
    grid->SetActiveCell(3, row);
    dialogs.expect(Dialogs::Answer::Yes);
    window->findChild<QPushButton*>(QStringLiteral("cmdBlock"))->click();
    EXPECT_EQ(TestEnv::adminScalar(
                  QStringLiteral("SELECT bigo FROM app_admin.cs_admin_log WHERE user_id = 'ftest_a'")),
              QStringLiteral("차단"));
    const QStringList log = slowLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& s) {
        return s.contains(QStringLiteral("CALL cs_change_account(")) && s.contains(QStringLiteral("'차단'"));
    })) << log.join('\n').toStdString();
}

} // namespace
