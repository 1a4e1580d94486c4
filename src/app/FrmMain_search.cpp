// The main window's grid set-up and account search.
#include "FrmMain.h"

#include "AccountSearch.h"
#include "db/modMySQL_Func.h"
#include "spread/modSpread60.h"
#include "os/Clock.h"
#include "spread/SpreadGrid.h"
#include "forms/modFloatMsg.h"
#include "forms/modMsgBox.h"

#include <QLineEdit>

void FrmMain::SetupGrid()
{
    modSpread60::CommonSpreadDesign(*spMain, true, true, true, true, true);
    for (int col : AccountSearch::NumberColumns)
        modSpread60::SetNumberCellType(*spMain, col, 0, false, -1, true, false);
    // appid, program, user ID and user name stay in view while the grid scrolls sideways.
    spMain->SetColsFrozen(4);
}

void FrmMain::showNoData()
{
    modFloatMsg::ShowFloatMsg(QStringLiteral("관련자료가 한건도 없습니다."), 500, modFloatMsg::Modeless);
}

// Colours only where they differ from the grid's: a fill sets no colour for most cells.
void FrmMain::showAccount(int r, const AccountSearch::Row& row)
{
    for (int col = 1; col <= AccountSearch::ColumnCount; ++col)
        spMain->SetText(col, r, row.cells[static_cast<size_t>(col - 1)]);
    if (row.expiryColor) {
        spMain->SetCol(6);
        spMain->SetRow(r);
        spMain->SetForeColor(*row.expiryColor);
    }
    if (row.blocked) {
        spMain->SetCol(3);
        spMain->SetRow(r);
        spMain->SetForeColor(AccountSearch::Red);
    }
}

void FrmMain::SearchAccounts()
{
    settleJournal();
    const QString text = txtUser->text();
    const QString error = AccountSearch::InputError(text);
    if (!error.isEmpty()) {
        modMsgBox::ShowInfoBox(error, QString());
        txtUser->setFocus(Qt::OtherFocusReason);
        return;
    }

    spMain->SetMaxRows(0);
    // Such a text matches nothing; sent, it would be refused by the server or searched as "?".
    if (!AccountSearch::TablesCanHold(text)) {
        showNoData();
        return;
    }
    RecordsetPtr rs;
    // The grid shows itself empty while the server works, not the last search's rows.
    const int n = modMySQL_Func::DBQuery(rs, AccountSearch::Statement(text));
    spMain->SetReDraw(false);
    spMain->SetMaxRows(rs ? std::max(n, 0) : 0);
    if (spMain->MaxRows() == 0) {
        spMain->SetReDraw(true);
        // A failed query has shown its own error; "no data" would tell the operator something else.
        if (n >= 0)
            showNoData();
        modMySQL_Func::CloseRecordset(rs);
        return;
    }

    const QDate today = Clock::now().date();
    const AccountSearch::FieldIndexes fields = AccountSearch::FieldIndexes::of(*rs);
    AccountSearch::Row row;
    int r = 0;
    for (; !rs->Eof() && r < n; rs->MoveNext()) {
        ++r;
        AccountSearch::FillRow(*rs, fields, today, row);
        showAccount(r, row);
    }
    modMySQL_Func::CloseRecordset(rs);
    spMain->SetReDraw(true);

    if (spMain->MaxRows() > 0) {
        spMain->SetActiveCell(2, spMain->MaxRows());
        if (isVisible())
            spMain->SetFocus();
    }
}
