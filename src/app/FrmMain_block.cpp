// Block and unblock of the account under the cursor, with the administrator log.
#include "FrmMain.h"

#include "AccountSearch.h"
#include "FrmBlockHistory.h"
#include "ChangeJournal.h"
#include "Deployment.h"
#include "LostChange.h"
#include "ServerChange.h"
#include "db/cMySQL.h"
#include "db/modMySQL_Func.h"
#include "spread/modSpread60.h"
#include "os/Clock.h"
#include "spread/SpreadGrid.h"
#include "forms/ErrorBox.h"
#include "forms/ResponsiveWait.h"
#include "util/Val.h"
#include "forms/modFloatMsg.h"
#include "modHostInfo.h"
#include "forms/modMsgBox.h"

#include <QPushButton>

#include <optional>

using modMySQL_Func::SQLQuoted;
using modSpread60::GetCellText;

namespace {

// app_id as the statement carries it: a whole number, or nothing usable.
bool appIdOf(const QString& text, qint64* id)
{
    bool ok = false;
    *id = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

QString FrmMain::GetWhereOfRow(int row)
{
    const QString user = GetCellText(*spMain, 3, row).trimmed();
    qint64 appId = 0;
    if (row == 0 || user.isEmpty() || !appIdOf(GetCellText(*spMain, 1, row), &appId)) {
        modMsgBox::ShowInfoBox(QStringLiteral("먼저 처리할 사용자에 커서를 두고 실행하세요."), QString());
        return QString();
    }
    return QStringLiteral(" WHERE user_id = '") + SQLQuoted(GetCellText(*spMain, 3, row))
           + QStringLiteral("' and app_id = ") + QString::number(appId);
}

namespace {

const QString NotChangedText = QStringLiteral("계정은 바뀌지 않았습니다.");
const QString FailedText = QStringLiteral("오류로 인해 수정할 수 없습니다.");
const QString ElsewhereText = QStringLiteral("그 사이 다른 곳에서도 이 계정이 바뀌어 결과를 가릴 수 없습니다. "
                                             "이 계정의 차단 이력을 확인하세요.");

// The object particle after a word: 을 after a final consonant, 를 after a vowel.
QString objectParticle(const QString& word)
{
    const char16_t last = word.isEmpty() ? 0 : word.back().unicode();
    if (last < 0xAC00 || last > 0xD7A3)
        return QStringLiteral("을(를)");
    return (last - 0xAC00) % 28 != 0 ? QStringLiteral("을") : QStringLiteral("를");
}

} // namespace

void FrmMain::cmdBlock_Click()
{
    ResponsiveWait::Operation operation;
    settleJournal();
    const int row = spMain->ActiveRow();
    const QString where = GetWhereOfRow(row);
    if (where.isEmpty())
        return;

    const bool active = Val(GetCellText(*spMain, 26, row)) == 1;
    const QString action = active ? QStringLiteral("차단") : QStringLiteral("해제");
    const int newValue = active ? 0 : 1;
    if (modMsgBox::AskYesNo(QStringLiteral("정말로 [") + action + QStringLiteral("]하시겠습니까?"), QString(), false)
        != Dialogs::Answer::Yes)
        return;

    // The change as it is sent: the account, and the desk's name and address taken once.
    LostChange::Change change;
    change.userId = GetCellText(*spMain, 3, row);
    appIdOf(GetCellText(*spMain, 1, row), &change.appId);
    change.newValue = newValue;
    change.action = action;
    change.logtype = 9;
    change.host = modHostInfo::GetIPHostName();
    change.ip = modHostInfo::GetIPAddress(QString());

    // A failure's box waits until the unit is rolled back, so that no row stays locked while the
    // operator reads it.
    modMySQL_Func::KeptBoxes boxes;
    const ChangeResult result = changeWithLog(change);
    if (result.outcome != ChangeOutcome::Done) {
        // Matching no row, or a unit the server refused, means the account is not what the grid
        // shows: the grid shows what the server holds before the box says why. A stopped change
        // reads nothing more.
        if (!result.cancelled &&
            (result.outcome == ChangeOutcome::NoRow || result.outcome == ChangeOutcome::Refused ||
             result.outcome == ChangeOutcome::Elsewhere))
            RefreshRow(row);
        tellNotDone(result, change, row, boxes);
        spMain->SetFocus();
        return;
    }

    spMain->SetText(26, row, QString::number(newValue));
    spMain->SetCol(3);
    spMain->SetRow(row);
    spMain->SetForeColor(newValue == 0 ? AccountSearch::Red : AccountSearch::Black);
    showRowState(row);
    if (result.cancelled)
        modMsgBox::ShowInfoBox(cMySQL::CancelledText + QStringLiteral("\r\n\r\n") +
                               QStringLiteral("서버에서는 이미 ") + action + QStringLiteral(" 되었습니다."));
    else
        modFloatMsg::ShowFloatMsg(action + QStringLiteral(" 하였습니다."), 500, modFloatMsg::Modal);

    // An open history of the account shows the row just written.
    FrmBlockHistory::RefreshFor(change.userId, change.appId);
    // The operator's next key (Ctrl+L, an arrow, F3) goes to the grid, not to the button pressed.
    spMain->SetFocus();
}

// One box for a change that did not end done: why, what the server holds, and whether the
// operator stopped it. It comes after the unit was rolled back.
void FrmMain::tellNotDone(const ChangeResult& result, const LostChange::Change& change, int row,
                          modMySQL_Func::KeptBoxes& boxes)
{
    if (result.outcome == ChangeOutcome::Refusal) {
        ReportFormError(5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("cmdBlock_Click"),
                        QStringLiteral("FrmMain"));
        return;
    }
    const QString notSent = QStringLiteral("[") + change.action + QStringLiteral("]") + objectParticle(change.action) +
                            QStringLiteral(" 서버에 보내지 않았습니다. ") + NotChangedText;
    if (result.outcome == ChangeOutcome::JournalUnwritable) {
        modMsgBox::ShowInfoBox(FailedText + QStringLiteral("\r\n\r\n") +
                                   QStringLiteral("변경 기록 파일(unsettled-changes.txt)에 쓰지 못해 ") + notSent +
                                   QStringLiteral("\r\n\r\n") + result.journalError,
                               QString());
        return;
    }
    if (result.outcome == ChangeOutcome::JournalBusy) {
        modMsgBox::ShowInfoBox(QStringLiteral("같은 프로그램 폴더를 쓰는 다른 세션이 계정 변경을 처리하고 있어 ") + notSent +
                                   QStringLiteral(" 잠시 후 다시 실행하세요."),
                               QString());
        return;
    }
    const QString stop = result.cancelled ? cMySQL::CancelledText + QStringLiteral("\r\n\r\n") : QString();
    const bool clusterDown = cMySQL::clusterUnavailable(result.error) &&
                             modMySQL_Func::g_Conn[0] && modMySQL_Func::g_Conn[0]->onCluster();
    if (result.outcome == ChangeOutcome::Unknown) {
        QString text = stop;
        if (clusterDown)
            text += cMySQL::ClusterUnavailableText + QStringLiteral("\r\n\r\n");
        text += QStringLiteral("[") + change.action + QStringLiteral("] 결과를 아직 알 수 없습니다. ");
        if (!result.cancelled)
            text += QStringLiteral("서버의 응답을 받지 못해 결과를 확인하지 못했습니다 (Error %1). ")
                        .arg(result.error != 0 ? result.error : 2013);
        text += QStringLiteral("다음 조회나 차단 때, 또는 프로그램을 다시 시작할 때 서버에서 확인하여 "
                               "알려 드립니다.");
        modMsgBox::ShowInfoBox(text, QString());
        return;
    }
    if (result.cancelled) {
        modMsgBox::ShowInfoBox(stop + NotChangedText, QString());
        return;
    }
    if (clusterDown) {
        modMsgBox::ShowInfoBox(cMySQL::ClusterUnavailableText + QStringLiteral("\r\n\r\n") + NotChangedText +
                                   QStringLiteral(" (Error %1)").arg(result.error),
                               QString());
        return;
    }
    if (result.outcome == ChangeOutcome::Elsewhere) {
        modMsgBox::ShowInfoBox(QStringLiteral("[") + change.action + QStringLiteral("] ") + ElsewhereText +
                                   QStringLiteral(" 서버에 있는 현재 상태를 화면에 다시 표시했습니다."),
                               QString());
        return;
    }
    if (result.outcome == ChangeOutcome::Refused) {
        modMsgBox::ShowInfoBox(FailedText + QStringLiteral("\r\n\r\n") +
                                   QStringLiteral("같은 계정이 다른 곳에서 동시에 변경되어 서버가 이 [") +
                                   change.action + QStringLiteral("]") + objectParticle(change.action) +
                                   QStringLiteral(" 받아들이지 않았습니다 (Error %1). ").arg(result.error) +
                                   NotChangedText + QStringLiteral(" 서버에 있는 현재 상태를 화면에 다시 표시했습니다. ") +
                                   QStringLiteral("필요하면 다시 실행하세요."),
                               QString());
        return;
    }
    if (result.outcome == ChangeOutcome::NoRow) {
        // The server's current state is in the grid now: it tells which way the account went.
        const bool gone = GetCellText(*spMain, 1, row).isEmpty();
        const bool alreadyThere = !gone && Val(GetCellText(*spMain, 26, row)) == change.newValue;
        QString why;
        if (gone)
            why = QStringLiteral("이 계정은 서버에 더 이상 없습니다 (다른 곳에서 지워졌거나 바뀌었습니다).");
        else if (alreadyThere)
            why = QStringLiteral("다른 곳에서 이 계정을 먼저 ") + change.action + QStringLiteral("하였습니다.") +
                  (result.lastChange.isEmpty() ? QString()
                                               : QStringLiteral(" (마지막 기록: ") + result.lastChange + QStringLiteral(")"));
        else
            why = QStringLiteral("다른 곳에서 이 계정이 먼저 변경되었습니다.");
        modMsgBox::ShowInfoBox(FailedText + QStringLiteral("\r\n\r\n") + why + QStringLiteral(" ") +
                                   NotChangedText + QStringLiteral(" 서버에 있는 현재 상태를 화면에 다시 표시했습니다."),
                               QString());
        return;
    }
    // The server's own error, then what it meant for the account.
    boxes.showKept();
    modMsgBox::ShowInfoBox(FailedText, QString());
}

namespace {

// How long a change waits for another session that holds the journal (a settle of its own).
constexpr int JournalWaitMs = 3000;

std::optional<LostChange::Way> g_changeWay;

LostChange::Way changeWay()
{
    if (g_changeWay)
        return *g_changeWay;
    return QLatin1String(Deployment::AccountChange) == QLatin1String("statements") ? LostChange::Way::Statements
                                                                                   : LostChange::Way::Procedure;
}

} // namespace

void FrmMain::setChangeWay(std::optional<LostChange::Way> way)
{
    g_changeWay = way;
}

// A change goes to the journal before it goes to the server, and leaves it once the server has
// told what became of it: a change whose end is not known then is settled by a later command.
FrmMain::ChangeResult FrmMain::changeWithLog(LostChange::Change& change)
{
    ChangeResult result;
    change.way = changeWay();
    change.token = LostChange::newToken();
    // A change goes out only for one account, named by its user ID and an app_id above 0.
    if (!LostChange::isWellFormed(change)) {
        result.outcome = ChangeOutcome::Refusal;
        return result;
    }
    ChangeJournal::Hold hold(JournalWaitMs);
    if (!hold.held()) {
        // Busy only when another session holds it; a lock that cannot be made is a journal that
        // cannot be written.
        result.outcome =
            hold.failure().isEmpty() ? ChangeOutcome::JournalBusy : ChangeOutcome::JournalUnwritable;
        result.journalError = hold.failure();
        return result;
    }
    // The unit's boxes are this window's: a stop shows none of its own.
    modMySQL_Func::QuietStops quiet;
    if (change.way == LostChange::Way::Statements) {
        change.logRowsBefore = LostChange::accountLogRows(change.userId, change.appId);
        if (change.logRowsBefore >= 0)
            change.ownRowsBefore = LostChange::ownLogRows(change);
        if (modMySQL_Func::DBCancelled()) {
            result.cancelled = true;
            return result;
        }
        if (change.ownRowsBefore < 0)
            return result;
    }
    if (!ChangeJournal::add(change, &result.journalError)) {
        result.outcome = ChangeOutcome::JournalUnwritable;
        return result;
    }
    result = change.way == LostChange::Way::Procedure ? changeByProcedure(change) : changeByStatements(change);
    if (result.outcome != ChangeOutcome::Unknown)
        ChangeJournal::remove({change.token});
    return result;
}

namespace {

// Errors after which the server may have made the call or not, or made it on a node the
// answer did not come back from: the token tells, and a call it never saw is sent once more.
bool mayHaveGoneAstray(int error)
{
    return error == 0 || error == 2006 || error == 2013 || error == 2026 || cMySQL::clusterUnavailable(error);
}

} // namespace

// By the server's procedure: the token's row is the answer. A call whose answer was lost, or
// that the server never saw, is sent once more with the same token, which the server makes at
// most once. The operator's stop ends the command: the journal keeps the change, and the next
// command asks the server for its token.
FrmMain::ChangeResult FrmMain::changeByProcedure(const LostChange::Change& change)
{
    ChangeResult result;
    const auto finish = [&](ChangeOutcome outcome) {
        result.outcome = outcome;
        return result;
    };
    for (int sent = 1;; ++sent) {
        const bool answered = ServerChange::call(change);
        if (modMySQL_Func::DBCancelled()) {
            result.cancelled = true;
            return finish(ChangeOutcome::Unknown);
        }
        const bool lost = !answered && modMySQL_Func::DBOutcomeLost();
        if (!answered)
            result.error = modMySQL_Func::DBErrorNumber();
        const ServerChange::Reply reply = ServerChange::ask(change.token);
        if (modMySQL_Func::DBCancelled()) {
            result.cancelled = true;
            return finish(ChangeOutcome::Unknown);
        }
        switch (reply.answer) {
        case ServerChange::Answer::Changed:
            return finish(ChangeOutcome::Done);
        case ServerChange::Answer::Already:
            if (!reply.lastHost.isEmpty() || !reply.lastTime.isEmpty())
                result.lastChange = QStringList({reply.lastHost, reply.lastIp, reply.lastTime}).join(QLatin1Char(' '));
            return finish(ChangeOutcome::NoRow);
        case ServerChange::Answer::NoAccount:
            return finish(ChangeOutcome::NoRow);
        case ServerChange::Answer::Refused:
            return finish(ChangeOutcome::Refusal);
        case ServerChange::Answer::Interrupted:
            return finish(ChangeOutcome::Elsewhere);
        case ServerChange::Answer::Unreadable:
            return finish(ChangeOutcome::Unknown);
        case ServerChange::Answer::Absent:
            // The server ended the call with an error of its own: it rolled back what it began.
            if (!lost && !mayHaveGoneAstray(result.error))
                return finish(result.error == cMySQL::UnitRefused ? ChangeOutcome::Refused : ChangeOutcome::Failed);
            [[fallthrough]];
        case ServerChange::Answer::Begun:
            break;
        }
        if (sent == 2)
            return finish(ChangeOutcome::Unknown);
    }
}

// By the desk's own statements: the UPDATE and its log row in one transaction. Where the tables
// keep transactions a unit that did not commit made nothing; only a lost COMMIT is read back.
// Where they keep none (MyISAM on an older server) the UPDATE stays when the row fails: the
// account's rows and state decide what it left, and nothing is undone.
FrmMain::ChangeResult FrmMain::changeByStatements(LostChange::Change& change)
{
    ChangeResult result;
    const auto finish = [&](ChangeOutcome outcome) {
        result.outcome = outcome;
        return result;
    };
    const bool units = modMySQL_Func::DBKeepsUnits();
    enum class Sent { Nothing, Change, Commit };
    const auto stopped = [&](Sent sent) {
        result.cancelled = true;
        if (sent == Sent::Nothing || (sent == Sent::Change && units))
            return finish(ChangeOutcome::Failed);
        return finish(ChangeOutcome::Unknown);
    };
    // After the UPDATE went out: with transactions nothing stayed; without, the server decides.
    const auto afterChange = [&]() {
        modMySQL_Func::DBRollbackTrans();
        if (units)
            return finish(result.error == cMySQL::UnitRefused ? ChangeOutcome::Refused : ChangeOutcome::Failed);
        return settle(change, result);
    };

    const QString where = LostChange::accountWhere(change.userId, change.appId);
    if (!modMySQL_Func::DBBeginTrans()) {
        if (modMySQL_Func::DBCancelled())
            return stopped(Sent::Nothing);
        result.error = modMySQL_Func::DBErrorNumber();
        modMySQL_Func::DBRollbackTrans();
        return finish(ChangeOutcome::Failed);
    }
    const int changed = modMySQL_Func::DBChange(QStringLiteral("UPDATE app_priv SET ") + QStringLiteral("app_active = ") +
                                                QString::number(change.newValue) + where);
    if (modMySQL_Func::DBCancelled())
        return stopped(Sent::Change);
    if (changed <= 0) {
        result.error = modMySQL_Func::DBErrorNumber();
        const bool lost = changed < 0 && modMySQL_Func::DBOutcomeLost();
        if (lost)
            return afterChange();
        modMySQL_Func::DBRollbackTrans();
        if (result.error == cMySQL::UnitRefused)
            return finish(ChangeOutcome::Refused);
        return finish(changed == 0 ? ChangeOutcome::NoRow : ChangeOutcome::Failed);
    }
    const LostChange::LogWrite written = LostChange::writeLog(change);
    if (modMySQL_Func::DBCancelled())
        return stopped(Sent::Change);
    if (written != LostChange::LogWrite::Written) {
        result.error = modMySQL_Func::DBErrorNumber();
        return afterChange();
    }
    if (modMySQL_Func::DBCommitTrans())
        return finish(ChangeOutcome::Done);
    if (modMySQL_Func::DBCancelled())
        return stopped(Sent::Commit);
    result.error = modMySQL_Func::DBErrorNumber();
    const bool lost = modMySQL_Func::DBOutcomeLost();
    modMySQL_Func::DBRollbackTrans();
    if (result.error == cMySQL::UnitRefused && !lost)
        return finish(ChangeOutcome::Refused);
    return settle(change, result);
}

// After a unit by statements whose end is not known: what the account server holds decides.
FrmMain::ChangeResult FrmMain::settle(const LostChange::Change& change, ChangeResult result)
{
    switch (LostChange::settle(change)) {
    case LostChange::Outcome::Done:
        result.outcome = ChangeOutcome::Done;
        break;
    case LostChange::Outcome::NotMade:
        result.outcome = ChangeOutcome::Failed;
        break;
    case LostChange::Outcome::Elsewhere:
        result.outcome = ChangeOutcome::Elsewhere;
        break;
    case LostChange::Outcome::Unknown:
        result.outcome = ChangeOutcome::Unknown;
        break;
    }
    return result;
}

// What the journal holds of changes whose end was not known (in this run or an earlier one):
// the server decides them as soon as it answers again, before the next search or change.
LostChange::Outcome FrmMain::settleKept(const LostChange::Change& change)
{
    if (change.way == LostChange::Way::Statements)
        return LostChange::settle(change);
    ServerChange::Reply reply = ServerChange::ask(change.token);
    if (reply.answer == ServerChange::Answer::Begun) {
        // Stopped half way: the same call again finishes it.
        ServerChange::call(change);
        reply = ServerChange::ask(change.token);
    }
    switch (reply.answer) {
    case ServerChange::Answer::Changed:
        return LostChange::Outcome::Done;
    case ServerChange::Answer::Already:
    case ServerChange::Answer::NoAccount:
    case ServerChange::Answer::Refused:
    case ServerChange::Answer::Absent:
        return LostChange::Outcome::NotMade;
    case ServerChange::Answer::Interrupted:
        return LostChange::Outcome::Elsewhere;
    case ServerChange::Answer::Begun:
    case ServerChange::Answer::Unreadable:
        break;
    }
    return LostChange::Outcome::Unknown;
}

void FrmMain::settleJournal()
{
    ResponsiveWait::Operation operation;
    if (!modMySQL_Func::g_Conn[0] ||
        !(modMySQL_Func::g_Conn[0]->isConnected() || modMySQL_Func::g_Conn[0]->reopensNext()))
        return;
    // Another session sharing the program folder that holds the journal settles it itself.
    ChangeJournal::Hold hold(0);
    if (!hold.held())
        return;
    const QList<LostChange::Change> changes = ChangeJournal::entries();
    if (changes.isEmpty())
        return;
    // A server that still cannot be reached says so at the command that follows, not here.
    modMySQL_Func::QuietStops quiet;
    QStringList settled;
    QStringList told;
    for (const LostChange::Change& c : changes) {
        const LostChange::Outcome outcome = settleKept(c);
        if (modMySQL_Func::DBCancelled())
            break;
        if (outcome == LostChange::Outcome::Unknown)
            continue;
        settled.append(c.token);
        QString what;
        switch (outcome) {
        case LostChange::Outcome::Done:
            what = QStringLiteral("처리되었습니다.");
            break;
        case LostChange::Outcome::NotMade:
            what = QStringLiteral("되지 않았습니다.");
            break;
        default:
            what = ElsewhereText;
            break;
        }
        told.append(c.userId + QStringLiteral(" [") + c.action + QStringLiteral("] ") + what);
    }
    if (!settled.isEmpty())
        ChangeJournal::remove(settled);
    if (!told.isEmpty())
        modMsgBox::ShowInfoBox(QStringLiteral("결과를 확인하지 못했던 계정 변경을 서버에서 확인하였습니다.") +
                               QStringLiteral("\r\n\r\n") + told.join(QStringLiteral("\r\n")));
}

void FrmMain::RefreshRow(int row)
{
    const QString user = GetCellText(*spMain, 3, row);
    qint64 appId = 0;
    if (!appIdOf(GetCellText(*spMain, 1, row), &appId))
        return;
    RecordsetPtr rs;
    // The account server itself: a replica may not have the change that made the UPDATE miss.
    if (modMySQL_Func::DBReadBack(rs, AccountSearch::RowStatement(user, appId)) < 0 || !rs) {
        modMySQL_Func::CloseRecordset(rs);
        return;
    }
    for (int col : {3, 6}) {
        spMain->SetCol(col);
        spMain->SetRow(row);
        spMain->SetForeColor(AccountSearch::Black);
    }
    if (rs->Eof()) {
        // Gone from the server, or no longer of the settlement class: nothing left to act on.
        for (int col = 1; col <= AccountSearch::ColumnCount; ++col)
            spMain->SetText(col, row, QString());
    } else {
        AccountSearch::Row account;
        AccountSearch::FillRow(*rs, AccountSearch::FieldIndexes::of(*rs), Clock::now().date(), account);
        showAccount(row, account);
    }
    modMySQL_Func::CloseRecordset(rs);
    if (spMain->ActiveRow() == row)
        showRowState(row);
}

FrmMain::LogWrite FrmMain::WriteLog(int row, short logtype, const QString& bigo)
{
    LostChange::Change change;
    change.host = modHostInfo::GetIPHostName();
    change.ip = modHostInfo::GetIPAddress(QString());
    change.userId = GetCellText(*spMain, 3, row);
    if (!appIdOf(GetCellText(*spMain, 1, row), &change.appId)) {
        ReportFormError(13, QStringLiteral("Type mismatch"), QStringLiteral("WriteLog"), QStringLiteral("FrmMain"));
        return LogWrite::Refused;
    }
    change.logtype = logtype;
    change.action = bigo;
    switch (LostChange::writeLog(change)) {
    case LostChange::LogWrite::Written:
        return LogWrite::Written;
    case LostChange::LogWrite::Lost:
        return LogWrite::Lost;
    case LostChange::LogWrite::Refused:
        break;
    }
    return LogWrite::Refused;
}

void FrmMain::ShowBlockHistory()
{
    ResponsiveWait::Operation operation;
    const int row = spMain->ActiveRow();
    qint64 appId = 0;
    if (GetWhereOfRow(row).isEmpty() || !appIdOf(GetCellText(*spMain, 1, row), &appId))
        return;
    FrmBlockHistory::ShowFor(GetCellText(*spMain, 3, row), appId, GetCellText(*spMain, 2, row), this);
}

void FrmMain::spMain_LeaveCell(int /*col*/, int row, int /*newCol*/, int newRow)
{
    if (newRow == row)
        return;
    showRowState(newRow);
}

void FrmMain::showRowState(int row)
{
    if (GetCellText(*spMain, 1, row).isEmpty()) {
        SetStatusText(QString());
        return;
    }
    cmdBlock->setText(Val(GetCellText(*spMain, 26, row)) != 1 ? QStringLiteral("차단해제") : QStringLiteral("차단"));
    SetStatusText(GetCellText(*spMain, 25, row));
}
