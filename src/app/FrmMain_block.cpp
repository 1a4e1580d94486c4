// Block and unblock of the account under the cursor, with the administrator log.
#include "FrmMain.h"

#include "AccountSearch.h"
#include "FrmBlockHistory.h"
#include "ChangeJournal.h"
#include "LostChange.h"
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
            (result.outcome == ChangeOutcome::NoRow || result.outcome == ChangeOutcome::Refused))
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
                               "기록하거나 되돌립니다.");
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
            why = QStringLiteral("다른 곳에서 이 계정을 먼저 ") + change.action + QStringLiteral("하였습니다.");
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

// The UPDATE and its log row in one transaction. Where the tables keep no transactions
// (MyISAM on an older server) a rollback leaves the UPDATE in place: then the account is put
// back as it was. A statement whose answer was lost is never sent again; the server's rows
// decide. A unit the server refused as a whole was not made: it is neither undone nor settled.
//
// The operator's stop ends the change where it is: nothing more is sent (the link is closed,
// and the server rolls back the unit with its session). Before the UPDATE went out nothing
// changed; a unit stopped before its COMMIT is undone by the server where the tables keep
// transactions; anything else the server tells at the next command (the journal).
FrmMain::ChangeResult FrmMain::changeWithLog(LostChange::Change& change)
{
    ChangeResult result;
    // The unit's boxes are this window's: a stop shows none of its own.
    modMySQL_Func::QuietStops quiet;
    const auto finish = [&](ChangeOutcome outcome) {
        result.outcome = outcome;
        return result;
    };
    enum class Sent { Nothing, Change, Commit };
    const auto stopped = [&](Sent sent) {
        result.cancelled = true;
        if (sent == Sent::Nothing || (sent == Sent::Change && modMySQL_Func::DBKeepsUnits()))
            return finish(ChangeOutcome::Failed);
        return keepForLater(change, result);
    };

    // A change goes out only for one account, named by its user ID and an app_id above 0.
    if (change.userId.trimmed().isEmpty() || change.appId <= 0)
        return finish(ChangeOutcome::Refusal);
    const QString where = LostChange::accountWhere(change.userId, change.appId);
    change.rowsBefore = LostChange::ourLogRows(change);
    if (modMySQL_Func::DBCancelled())
        return stopped(Sent::Nothing);
    if (change.rowsBefore < 0)
        return finish(ChangeOutcome::Failed);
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
        modMySQL_Func::DBRollbackTrans();
        if (result.error == cMySQL::UnitRefused && !lost)
            return finish(ChangeOutcome::Refused);
        if (lost)
            return settle(change, result);
        return finish(changed == 0 ? ChangeOutcome::NoRow : ChangeOutcome::Failed);
    }
    const LostChange::LogWrite written = LostChange::writeLog(change);
    if (modMySQL_Func::DBCancelled())
        return stopped(Sent::Change);
    switch (written) {
    case LostChange::LogWrite::Written:
        break;
    case LostChange::LogWrite::Refused:
        result.error = modMySQL_Func::DBErrorNumber();
        modMySQL_Func::DBRollbackTrans();
        if (result.error == cMySQL::UnitRefused)
            return finish(ChangeOutcome::Refused);
        if (LostChange::undo(change) == LostChange::Outcome::Unknown)
            return keepForLater(change, result);
        return finish(ChangeOutcome::Failed);
    case LostChange::LogWrite::Lost:
        modMySQL_Func::DBRollbackTrans();
        return settle(change, result);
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

// After a unit whose end is not known: what the account server holds decides, and a change
// it cannot tell about now goes to the journal for the next connect.
FrmMain::ChangeResult FrmMain::settle(const LostChange::Change& change, ChangeResult result)
{
    switch (LostChange::settle(change)) {
    case LostChange::Outcome::Done:
        result.outcome = ChangeOutcome::Done;
        return result;
    case LostChange::Outcome::NotMade:
        result.outcome = ChangeOutcome::Failed;
        return result;
    case LostChange::Outcome::Unknown:
        break;
    }
    return keepForLater(change, result);
}

FrmMain::ChangeResult FrmMain::keepForLater(const LostChange::Change& change, ChangeResult result)
{
    ChangeJournal::add(change);
    result.outcome = ChangeOutcome::Unknown;
    return result;
}

// Changes that could not be settled when they were made (in this run or an earlier one): the
// server decides them as soon as it answers again, before the next search or change.
void FrmMain::settleJournal()
{
    ResponsiveWait::Operation operation;
    const QList<LostChange::Change> changes = ChangeJournal::entries();
    if (changes.isEmpty() || !modMySQL_Func::g_Conn[0] ||
        !(modMySQL_Func::g_Conn[0]->isConnected() || modMySQL_Func::g_Conn[0]->reopensNext()))
        return;
    // A server that still cannot be reached says so at the command that follows, not here.
    modMySQL_Func::QuietStops quiet;
    QList<LostChange::Change> open;
    QStringList told;
    for (const LostChange::Change& c : changes) {
        const LostChange::Outcome outcome = LostChange::settle(c);
        if (outcome == LostChange::Outcome::Unknown) {
            open.append(c);
            continue;
        }
        told.append(c.userId + QStringLiteral(" [") + c.action + QStringLiteral("] ") +
                    (outcome == LostChange::Outcome::Done ? QStringLiteral("처리되었습니다.")
                                                          : QStringLiteral("되지 않았습니다.")));
    }
    if (open.size() != changes.size())
        ChangeJournal::replace(open);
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
