// Block and unblock of the account under the cursor, with the administrator log.
#include "FrmMain.h"

#include "AccountSearch.h"
#include "FrmBlockHistory.h"
#include "LostChange.h"
#include "db/modMySQL_Func.h"
#include "spread/modSpread60.h"
#include "os/Clock.h"
#include "spread/SpreadGrid.h"
#include "forms/ErrorBox.h"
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

void FrmMain::cmdBlock_Click()
{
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

    const ChangeOutcome outcome = changeWithLog(row, newValue, action);
    if (outcome != ChangeOutcome::Done) {
        modMsgBox::ShowInfoBox(QStringLiteral("오류로 인해 수정할 수 없습니다."), QString());
        // Matching no row means the account is not what the grid shows: show what the server holds.
        if (outcome == ChangeOutcome::NoRow)
            RefreshRow(row);
        spMain->SetFocus();
        return;
    }

    spMain->SetText(26, row, QString::number(newValue));
    spMain->SetCol(3);
    spMain->SetRow(row);
    spMain->SetForeColor(newValue == 0 ? AccountSearch::Red : AccountSearch::Black);
    showRowState(row);
    modFloatMsg::ShowFloatMsg(action + QStringLiteral(" 하였습니다."), 500, modFloatMsg::Modal);

    // An open history of the account shows the row just written.
    qint64 appId = 0;
    if (appIdOf(GetCellText(*spMain, 1, row), &appId))
        FrmBlockHistory::RefreshFor(GetCellText(*spMain, 3, row), appId);
    // The operator's next key (Ctrl+L, an arrow, F3) goes to the grid, not to the button pressed.
    spMain->SetFocus();
}

// The UPDATE and its log row in one transaction. Where the tables keep no transactions
// (MyISAM on an older server) a rollback leaves the UPDATE in place: then the account is put
// back as it was. A statement whose answer was lost is never sent again; the server's rows decide.
FrmMain::ChangeOutcome FrmMain::changeWithLog(int row, int newValue, const QString& action)
{
    if (!modMySQL_Func::DBBeginTrans()) {
        modMySQL_Func::DBRollbackTrans();
        return ChangeOutcome::Failed;
    }
    const int changed = modMySQL_Func::DBChange(QStringLiteral("UPDATE app_priv SET ") + QStringLiteral("app_active = ") +
                                                QString::number(newValue) + GetWhereOfRow(row));
    if (changed <= 0) {
        const bool lost = changed < 0 && modMySQL_Func::DBOutcomeLost();
        modMySQL_Func::DBRollbackTrans();
        if (lost)
            return settleChange(row, newValue, action);
        return changed == 0 ? ChangeOutcome::NoRow : ChangeOutcome::Failed;
    }
    switch (WriteLog(row, 9, action)) {
    case LogWrite::Written:
        break;
    case LogWrite::Refused:
        modMySQL_Func::DBRollbackTrans();
        undoChange(row, newValue);
        return ChangeOutcome::Failed;
    case LogWrite::Lost:
        modMySQL_Func::DBRollbackTrans();
        return settleChange(row, newValue, action);
    }
    if (modMySQL_Func::DBCommitTrans())
        return ChangeOutcome::Done;
    modMySQL_Func::DBRollbackTrans();
    return settleChange(row, newValue, action);
}

// After a unit whose end is not known (an answer lost, a commit refused): the account and its
// newest log row on the account server tell what took effect. A change that holds without its
// log row (tables without transactions) gets the row now, or is undone.
FrmMain::ChangeOutcome FrmMain::settleChange(int row, int newValue, const QString& action)
{
    const QString user = GetCellText(*spMain, 3, row);
    qint64 appId = 0;
    appIdOf(GetCellText(*spMain, 1, row), &appId);
    if (LostChange::activeOnServer(user, appId) != newValue)
        return ChangeOutcome::Failed;
    const QString host = modHostInfo::GetIPHostName();
    const QString ip = modHostInfo::GetIPAddress(QString());
    switch (LostChange::newestLogRow(user, appId, host, ip, 9, action)) {
    case LostChange::LogRow::Written:
        return ChangeOutcome::Done;
    case LostChange::LogRow::Unknown:
        return ChangeOutcome::Failed;
    case LostChange::LogRow::Absent:
        break;
    }
    const LogWrite log = WriteLog(row, 9, action);
    if (log == LogWrite::Written ||
        (log == LogWrite::Lost &&
         LostChange::newestLogRow(user, appId, host, ip, 9, action) == LostChange::LogRow::Written))
        return ChangeOutcome::Done;
    undoChange(row, newValue);
    return ChangeOutcome::Failed;
}

// Puts the account back where a rollback could not (tables without transactions): only while
// it still holds this change.
void FrmMain::undoChange(int row, int newValue)
{
    qint64 appId = 0;
    appIdOf(GetCellText(*spMain, 1, row), &appId);
    if (LostChange::activeOnServer(GetCellText(*spMain, 3, row), appId) != newValue)
        return;
    modMySQL_Func::DBExecute(QStringLiteral("UPDATE app_priv SET app_active = ") + QString::number(newValue == 0 ? 1 : 0) +
                             GetWhereOfRow(row) + QStringLiteral(" and app_active = ") + QString::number(newValue));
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
    const QString host = modHostInfo::GetIPHostName();
    const QString ip = modHostInfo::GetIPAddress(QString());
    const QString user = GetCellText(*spMain, 3, row);
    qint64 appId = 0;
    if (!appIdOf(GetCellText(*spMain, 1, row), &appId)) {
        ReportFormError(13, QStringLiteral("Type mismatch"), QStringLiteral("WriteLog"), QStringLiteral("FrmMain"));
        return LogWrite::Refused;
    }
    const QString sql = QStringLiteral("INSERT INTO cs_admin_log") + QStringLiteral(" (loghost, logip, user_id, logtype, bigo, app_id)")
                        + QStringLiteral(" VALUES") + QStringLiteral(" (") + QStringLiteral(" '") + SQLQuoted(host)
                        + QStringLiteral("'") + QStringLiteral(",'") + SQLQuoted(ip) + QStringLiteral("'")
                        + QStringLiteral(",'") + SQLQuoted(user) + QStringLiteral("'") + QStringLiteral(", ")
                        + QString::number(logtype) + QStringLiteral(",'") + SQLQuoted(bigo)
                        + QStringLiteral("'") + QStringLiteral(", ") + QString::number(appId) + QStringLiteral(" )");
    if (modMySQL_Func::DBChange(sql) == 1)
        return LogWrite::Written;
    return modMySQL_Func::DBOutcomeLost() ? LogWrite::Lost : LogWrite::Refused;
}

void FrmMain::ShowBlockHistory()
{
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
