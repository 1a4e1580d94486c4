// The main window's grid set-up and account search.
#include "FrmMain.h"

#include "AccountSearch.h"
#include "db/modMySQL_Func.h"
#include "forms/ResponsiveWait.h"
#include "forms/modFloatMsg.h"
#include "forms/modMsgBox.h"
#include "os/Clock.h"
#include "os/FreeMemory.h"
#include "spread/SpreadGrid.h"
#include "spread/modSpread60.h"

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
    ResponsiveWait::Operation operation;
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
    // The grid shows itself empty while the server works, not the last search's rows; it takes
    // the rows as they arrive, unseen until the last.
    spMain->SetReDraw(false);
    const QDate today = Clock::now().date();
    AccountSearch::Row row;
    const int n = modMySQL_Func::DBQueryRows(AccountSearch::Statement(text), [&](Recordset& rs, int first) {
        // A search sent again after a lost link starts over.
        if (first == 0)
            spMain->SetMaxRows(0);
        const AccountSearch::FieldIndexes fields = AccountSearch::FieldIndexes::of(rs);
        int r = first;
        spMain->SetMaxRows(first + rs.RecordCount());
        for (; !rs.Eof(); rs.MoveNext()) {
            AccountSearch::FillRow(rs, fields, today, row);
            showAccount(++r, row);
        }
    });
    // A failed or stopped search shows nothing of what had arrived.
    spMain->SetMaxRows(std::max(n, 0));
    spMain->SetReDraw(true);
    // The last search's rows and this one's batches in flight are gone; what the allocator kept
    // of them goes back, or a day of large searches leaves the program holding more and more.
    FreeMemory::giveBack();
    if (spMain->MaxRows() == 0) {
        // A failed query has shown its own error; "no data" would tell the operator something else.
        if (n >= 0)
            showNoData();
        return;
    }

    spMain->SetActiveCell(2, spMain->MaxRows());
    if (isVisible())
        spMain->SetFocus();
}
