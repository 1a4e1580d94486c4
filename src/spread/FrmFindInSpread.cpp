/*
 * A modal find dialog for a SpreadGrid that looks for text from the active cell onward, either
 * along rows or down columns, and wraps back to the start. SetFormInit must be called first to
 * attach the grid and the column range. Each click on find runs find, which skips hidden columns,
 * and then moves the active cell to the hit. The text, the direction and the exact-match choice
 * are kept in file-level statics that the constructor reads and done writes, so they carry over to
 * the next dialog.
 */
#include "FrmFindInSpread.h"

#include "forms/Dialogs.h"
#include "SpreadGrid.h"
#include "forms/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Kept for the whole program run, not on disk.
QString g_lastText;
// Index into cboFindDir; 0 is AlongRows, the first item.
qint16 g_lastDirection = 0;
qint16 g_lastExact = 0;

constexpr int AlongRows = 0;

} // namespace

FrmFindInSpread::FrmFindInSpread(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FrmFindInSpread"));
    setWindowTitle(QStringLiteral("찾기"));
    // Sizes and positions are given in twips and converted to pixels.
    setFixedSize(Twips::toPixels(4800), Twips::toPixels(1635));

    auto* label1 = new QLabel(QStringLiteral("찾을 내용(&F):"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    txtFindWd = new QLineEdit(this);
    txtFindWd->setObjectName(QStringLiteral("txtFindWd"));
    label1->setBuddy(txtFindWd);
    auto* label2 = new QLabel(QStringLiteral("검색 방향(&D):"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    cboFindDir = new QComboBox(this);
    cboFindDir->setObjectName(QStringLiteral("cboFindDir"));
    cboFindDir->addItems({QStringLiteral("행(가로방향)"), QStringLiteral("열(세로방향)")});
    label2->setBuddy(cboFindDir);
    chkSameAll = new QCheckBox(QStringLiteral("완전일치(&A)"), this);
    chkSameAll->setObjectName(QStringLiteral("chkSameAll"));
    cmdFind = new QPushButton(QStringLiteral("다음 찾기(&N)"), this);
    cmdFind->setObjectName(QStringLiteral("cmdFind"));
    cmdFind->setDefault(true);
    cmdClose = new QPushButton(QStringLiteral("닫기(&C)"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    label1->setGeometry(Twips::rect(180, 180, 1140, 195));
    txtFindWd->setGeometry(Twips::rect(1395, 135, 3300, 330));
    label2->setGeometry(Twips::rect(180, 585, 1140, 195));
    cboFindDir->setGeometry(Twips::rect(1395, 540, 1770, 300));
    chkSameAll->setGeometry(Twips::rect(3330, 585, 1320, 240));
    cmdFind->setGeometry(Twips::rect(2160, 1035, 1230, 420));
    cmdClose->setGeometry(Twips::rect(3465, 1035, 1230, 420));

    setTabOrder(txtFindWd, cboFindDir);
    setTabOrder(cboFindDir, cmdFind);
    setTabOrder(cmdFind, cmdClose);
    // The check box comes last in the tab order, after the close button.
    setTabOrder(cmdClose, chkSameAll);
    txtFindWd->setFocus();
    txtFindWd->installEventFilter(this);

    connect(cmdFind, &QPushButton::clicked, this, &FrmFindInSpread::onFindClicked);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);

    cboFindDir->setCurrentIndex(1);
    cboFindDir->setCurrentIndex(g_lastDirection);
    txtFindWd->setText(g_lastText);
    chkSameAll->setChecked(g_lastExact != 0);
}

void FrmFindInSpread::SetFormInit(SpreadGrid& sp, int MinCol, int MaxCol)
{
    m_grid = &sp;
    // m_colBefore is the column just before the first searchable one: MinCol 3 gives 2, so a
    // wrapped search starts at column 3. A value of -1 means the whole grid, giving 0.
    m_colBefore = MinCol == -1 ? 0 : MinCol - 1;
    // -1 means search up to the grid's last column.
    m_lastCol = MaxCol == -1 ? sp.MaxCols() : MaxCol;
}

// Makes the next dialog open with empty text, the row direction and partial matching.
void FrmFindInSpread::forgetLastSearch()
{
    g_lastText.clear();
    g_lastDirection = 0;
    g_lastExact = 0;
}

// Unloading, however it happens (close button, Esc, the close box), keeps the
// search for the next opening and lets go of the grid.
void FrmFindInSpread::done(int result)
{
    g_lastText = txtFindWd->text();
    g_lastDirection = qint16(cboFindDir->currentIndex());
    g_lastExact = chkSameAll->isChecked() ? 1 : 0;
    // After this, a late find click does nothing because of the null check in onFindClicked.
    m_grid = nullptr;
    QDialog::done(result);
}

void FrmFindInSpread::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // screen() can be null, and then the dialog stays where Qt put it; otherwise it is centred on
    // the screen's available area.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() -
             QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

bool FrmFindInSpread::eventFilter(QObject* watched, QEvent* event)
{
    // Selected after the line edit has placed its cursor, whatever brought the focus.
    if (watched == txtFindWd && event->type() == QEvent::FocusIn)
        QMetaObject::invokeMethod(txtFindWd, &QLineEdit::selectAll, Qt::QueuedConnection);
    // The focus event is not consumed, so the line edit still handles it itself.
    return QDialog::eventFilter(watched, event);
}

void FrmFindInSpread::onFindClicked()
{
    if (!m_grid)
        return;
    const int activeRow = m_grid->ActiveRow();
    const int activeCol = m_grid->ActiveCol();
    // Unchecked means partial matching; checked passes no flags.
    const int flags = chkSameAll->isChecked() ? 0 : SpreadGrid::SearchPartialMatch;
    int hitCol = -1;
    int hitRow = -1;
    // The active cell alone matching is no hit: the search would not move.
    if (!find(activeCol, activeRow, txtFindWd->text(), flags, &hitCol, &hitRow) ||
        (hitRow == activeRow && hitCol == activeCol)) {
        Dialogs::Box box;
        box.icon = Dialogs::Icon::Information;
        box.caption = QStringLiteral("검색실패");
        box.text = QStringLiteral("일치하는 데이터가 없습니다.");
        Dialogs::show(box);
        return;
    }
    m_grid->SetActiveCell(hitCol, hitRow);
    // Scrolls the grid so the hit row is the top visible row.
    m_grid->SetTopRow(hitRow);
}

bool FrmFindInSpread::columnHidden(int col)
{
    // This changes the grid's current column as a side effect.
    m_grid->SetCol(col);
    return m_grid->ColHidden();
}

int FrmFindInSpread::searchRowVisible(int row, int colAfter, const QString& text, int flags)
{
    // If the hit is in a hidden column, the search is run again from that column, until a visible
    // hit is found or the result is -1.
    int col = m_grid->SearchRow(row, colAfter, m_lastCol, text, flags);
    while (col != -1 && columnHidden(col))
        col = m_grid->SearchRow(row, col, m_lastCol, text, flags);
    return col;
}

bool FrmFindInSpread::find(int activeCol, int activeRow, const QString& text, int flags, int* hitCol,
                           int* hitRow)
{
    const int maxRows = m_grid->MaxRows();
    const auto hit = [&](int col, int row) {
        *hitCol = col;
        *hitRow = row;
        return true;
    };

    // Along rows: the rest of the active row, then each row below it, then from row 1 down to the
    // active row again. The last pass can find the active cell itself, which onFindClicked treats
    // as no hit.
    if (cboFindDir->currentIndex() == AlongRows) {
        if (const int col = searchRowVisible(activeRow, activeCol, text, flags); col != -1)
            return hit(col, activeRow);
        for (int row = activeRow + 1; row <= maxRows; ++row)
            if (const int col = searchRowVisible(row, m_colBefore, text, flags); col != -1)
                return hit(col, row);
        for (int row = 1; row <= activeRow; ++row)
            if (const int col = searchRowVisible(row, m_colBefore, text, flags); col != -1)
                return hit(col, row);
        return false;
    }

    // Down columns: the rest of the active column below the active row, then the columns to its
    // right up to m_lastCol, then wrapping from the first searchable column through the active
    // column. The active column's first search does not check whether it is hidden.
    if (const int row = m_grid->SearchCol(activeCol, activeRow, maxRows, text, flags); row != -1)
        return hit(activeCol, row);
    for (int col = activeCol + 1; col <= m_lastCol; ++col)
        if (!columnHidden(col))
            if (const int row = m_grid->SearchCol(col, 0, maxRows, text, flags); row != -1)
                return hit(col, row);
    for (int col = m_colBefore + 1; col <= activeCol; ++col)
        if (!columnHidden(col))
            if (const int row = m_grid->SearchCol(col, 0, maxRows, text, flags); row != -1)
                return hit(col, row);
    return false;
}
