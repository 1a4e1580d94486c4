// Block and unblock of the account under the cursor, with the administrator log.
#include "FrmMain.h"

#include "AccountSearch.h"
#include "FrmBlockHistory.h"
#include "LostChange.h"
#include "db/modMySQL_Func.h"
#include "grid/modSpread60.h"
#include "platform/SpreadGrid.h"
#include "util/ErrorBox.h"
#include "util/Val.h"
#include "util/modFloatMsg.h"
#include "util/modHostInfo.h"
#include "util/modMsgBox.h"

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

    const QString sql = QStringLiteral("UPDATE app_priv SET ") + QStringLiteral("app_active = ")
                        + QString::number(newValue) + where;
    int changed = modMySQL_Func::DBExecute(sql);
    if (changed == 0 && modMySQL_Func::DBOutcomeLost()) {
        // The answer was lost after the statement went out: what the server holds decides.
        qint64 appId = 0;
        appIdOf(GetCellText(*spMain, 1, row), &appId);
        changed = LostChange::activeOnServer(GetCellText(*spMain, 3, row), appId) == newValue ? 1 : 0;
    }
    if (changed == 0) {
        modMsgBox::ShowInfoBox(QStringLiteral("오류로 인해 수정할 수 없습니다."), QString());
        return;
    }

    WriteLog(row, 9, action);
    spMain->SetText(26, row, QString::number(newValue));
    spMain->SetCol(3);
    spMain->SetRow(row);
    spMain->SetForeColor(newValue == 0 ? AccountSearch::Red : AccountSearch::Black);
    modFloatMsg::ShowFloatMsg(action + QStringLiteral(" 하였습니다."), 500, modFloatMsg::Modal);

    // An open history of the account shows the row just written.
    qint64 appId = 0;
    if (appIdOf(GetCellText(*spMain, 1, row), &appId))
        FrmBlockHistory::RefreshFor(GetCellText(*spMain, 3, row), appId);
}

void FrmMain::WriteLog(int row, short logtype, const QString& bigo)
{
    const QString host = modHostInfo::GetIPHostName();
    const QString ip = modHostInfo::GetIPAddress(QString());
    const QString user = GetCellText(*spMain, 3, row);
    qint64 appId = 0;
    if (!appIdOf(GetCellText(*spMain, 1, row), &appId)) {
        ReportFormError(13, QStringLiteral("Type mismatch"), QStringLiteral("WriteLog"), QStringLiteral("FrmMain"));
        return;
    }
    const QString sql = QStringLiteral("INSERT INTO cs_admin_log") + QStringLiteral(" (loghost, logip, user_id, logtype, bigo, app_id)")
                        + QStringLiteral(" VALUES") + QStringLiteral(" (") + QStringLiteral(" '") + SQLQuoted(host)
                        + QStringLiteral("'") + QStringLiteral(",'") + SQLQuoted(ip) + QStringLiteral("'")
                        + QStringLiteral(",'") + SQLQuoted(user) + QStringLiteral("'") + QStringLiteral(", ")
                        + QString::number(logtype) + QStringLiteral(",'") + SQLQuoted(bigo)
                        + QStringLiteral("'") + QStringLiteral(", ") + QString::number(appId) + QStringLiteral(" )");
    // The row is sent again only when the server certainly lacks it: never twice.
    for (int attempt = 0; attempt < 2; ++attempt) {
        modMySQL_Func::DBExecute(sql);
        if (!modMySQL_Func::DBOutcomeLost() ||
            LostChange::newestLogRow(user, appId, host, ip, logtype, bigo) != LostChange::LogRow::Absent)
            return;
    }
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
    if (GetCellText(*spMain, 1, newRow).isEmpty()) {
        SetStatusText(QString());
        return;
    }
    cmdBlock->setText(Val(GetCellText(*spMain, 26, newRow)) != 1 ? QStringLiteral("차단해제")
                                                                                    : QStringLiteral("차단"));
    SetStatusText(GetCellText(*spMain, 25, newRow));
}
