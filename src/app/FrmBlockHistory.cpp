/*
 * Shows one modeless window per account that lists its rows of the administrator log. g_open
 * records the open windows, and find looks a window up by user and program. ShowFor reuses that
 * window or makes one, and RefreshFor reloads it. Refresh runs two queries: the first gets the
 * order terms from the table's columns, and the second reads the rows into the grid. It then fits
 * the column widths and sets the status line.
 */
#include "FrmBlockHistory.h"

#include "BlockHistory.h"
#include "db/modMySQL_Func.h"
#include "spread/modSpread60.h"
#include "spread/modSpreadCsv.h"
#include "spread/SpreadGrid.h"
#include "forms/ResponsiveWait.h"
#include "forms/Twips.h"

#include <QAction>
#include <QDate>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// QPointer turns into null when its window is deleted. The constructor prunes those nulls, and the
// destructor removes its own entry.
QList<QPointer<FrmBlockHistory>> g_open;

// Design size of the window, in twips.
constexpr int DesignWidth = 12000;
// Twips::toPixels turns these into pixels.
constexpr int DesignHeight = 6000;
// Widest a column is made to fit its texts, in characters.
constexpr double MaxFitWidth = 30;

} // namespace

FrmBlockHistory* FrmBlockHistory::find(const QString& userId, qint64 appId)
{
    // The user id is compared exactly, case included.
    for (const QPointer<FrmBlockHistory>& w : std::as_const(g_open))
        if (w && w->m_userId == userId && w->m_appId == appId)
            return w;
    return nullptr;
}

FrmBlockHistory* FrmBlockHistory::ShowFor(const QString& userId, qint64 appId, const QString& appName,
                                          QWidget* parent)
{
    FrmBlockHistory* window = find(userId, appId);
    if (!window)
        window = new FrmBlockHistory(userId, appId, appName, parent);
    // The window is read again on every call, whether it is new or was already open.
    window->Refresh();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void FrmBlockHistory::RefreshFor(const QString& userId, qint64 appId)
{
    if (FrmBlockHistory* window = find(userId, appId))
        window->Refresh();
}

FrmBlockHistory::FrmBlockHistory(const QString& userId, qint64 appId, const QString& appName, QWidget* parent)
    // A dialog of the main window stays above it while the operator works there, and can be minimised.
    : QDialog(parent, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint), m_userId(userId),
      m_appId(appId)
{
    setObjectName(QStringLiteral("FrmBlockHistory"));
    // A close deletes the window, so its destructor takes it out of g_open.
    setAttribute(Qt::WA_DeleteOnClose);
    // Deleted on close: never while its read still runs.
    ResponsiveWait::holdClosesOf(this);
    setModal(false);
    // For example, the user u1 with program P gives "차단 이력 - u1 (P)".
    QString caption = QStringLiteral("차단 이력 - ") + userId;
    if (!appName.isEmpty())
        caption += QStringLiteral(" (") + appName + QLatin1Char(')');
    setWindowTitle(caption);
    resize(Twips::toPixels(DesignWidth), Twips::toPixels(DesignHeight));

    spHistory = new SpreadGrid(this);
    spHistory->setObjectName(QStringLiteral("spHistory"));
    spHistory->setFont(QFont(QStringLiteral("굴림"), 9));
    modSpread60::CommonSpreadDesign(*spHistory, true, true, true, true, true);
    connect(spHistory, &SpreadGrid::KeyDown, this,
            [this](int& keyCode, int shift) { modSpread60::SpreadKeyDown(*spHistory, keyCode, shift); });
    auto* saveCsv = new QAction(QStringLiteral("CSV로 저장…"), spHistory);
    saveCsv->setObjectName(QStringLiteral("mnuSaveCsv"));
    saveCsv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    saveCsv->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(saveCsv, &QAction::triggered, this, [this] {
        modSpreadCsv::SaveSpreadAsCsv(
            *spHistory,
            modSpreadCsv::SuggestedPath(QStringLiteral("차단이력_") + m_userId + QStringLiteral(".csv")));
    });
    spHistory->addAction(saveCsv);
    spHistory->setContextMenuPolicy(Qt::ActionsContextMenu);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    cmdRefresh = new QPushButton(QStringLiteral("새로고침(F5)"), this);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    cmdRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    cmdClose = new QPushButton(QStringLiteral("닫기(&C)"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Enter in the window presses no button; Esc closes it.
    for (QPushButton* b : {cmdRefresh, cmdClose})
        b->setAutoDefault(false);
    connect(cmdRefresh, &QPushButton::clicked, this, &FrmBlockHistory::Refresh);
    connect(cmdClose, &QPushButton::clicked, this, &FrmBlockHistory::close);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(cmdRefresh);
    bottom->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Twips::toPixels(60), Twips::toPixels(60), Twips::toPixels(60),
                               Twips::toPixels(60));
    layout->addWidget(spHistory, 1);
    layout->addLayout(bottom);

    // Drops the entries of windows that have since been deleted.
    g_open.removeAll(nullptr);
    g_open.append(this);
}

FrmBlockHistory::~FrmBlockHistory()
{
    g_open.removeAll(this);
}

bool FrmBlockHistory::Refresh()
{
    // Marks the read as running, so a close meanwhile waits for it to end.
    ResponsiveWait::Operation operation;
    // The grid is emptied first, so a failed read leaves no old rows showing; redraw stays off
    // while it fills.
    spHistory->SetMaxRows(0);
    spHistory->SetReDraw(false);

    RecordsetPtr rs;
    QString newestFirst;
    // A failed column query skips the second query, because n is then -1.
    bool ok = modMySQL_Func::DBQuery(rs, BlockHistory::ColumnsStatement()) >= 0 && rs;
    if (ok)
        newestFirst = BlockHistory::NewestFirst(*rs);
    // The first recordset is closed before rs is reused for the rows.
    modMySQL_Func::CloseRecordset(rs);
    const int n =
        ok ? modMySQL_Func::DBQuery(rs, BlockHistory::Statement(m_userId, m_appId, newestFirst)) : -1;
    ok = n >= 0 && rs;

    if (ok) {
        const int fields = rs->FieldCount();
        spHistory->SetMaxCols(fields);
        for (int f = 0; f < fields; ++f)
            spHistory->SetText(f + 1, 0, BlockHistory::Header(rs->FieldName(f)));
        // Room is made for the count the query reported, and the loop never writes past it.
        spHistory->SetMaxRows(n);
        int r = 0;
        for (; !rs->Eof() && r < n; rs->MoveNext()) {
            ++r;
            for (int f = 0; f < fields; ++f)
                spHistory->SetText(f + 1, r, rs->ValueView(f));
        }
        // If the recordset ends early, the grid shrinks to the rows actually read.
        spHistory->SetMaxRows(r);
    }
    modMySQL_Func::CloseRecordset(rs);
    spHistory->SetReDraw(true);
    // Runs on a failed read too, and then fits only the columns left from earlier.
    fitColumns();

    if (!ok)
        lblStatus->setText(QStringLiteral("차단 이력을 읽을 수 없습니다."));
    else if (spHistory->MaxRows() == 0)
        lblStatus->setText(QStringLiteral("차단 이력이 없습니다."));
    else
        lblStatus->setText(QStringLiteral("차단 이력 %1건").arg(spHistory->MaxRows()));
    return ok;
}

QString FrmBlockHistory::statusText() const
{
    return lblStatus->text();
}

// Each column as wide as its header and texts, within limits.
void FrmBlockHistory::fitColumns()
{
    const QFontMetrics metrics(spHistory->font());
    // At least 1, so the division below never divides by zero.
    const double unit = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    for (int col = 1; col <= spHistory->MaxCols(); ++col) {
        int widest = 0;
        // Row 0 is included, so a header wider than its texts sets the width.
        for (int row = 0; row <= spHistory->MaxRows(); ++row)
            widest =
                std::max(widest, metrics.horizontalAdvance(modSpread60::GetCellText(*spHistory, col, row)));
        // For example, widest = 140 pixels with a 7-pixel '0' gives 21 characters, and any result
        // is kept between 4 and 30.
        spHistory->SetColWidth(col, std::clamp(widest / unit + 1, 4.0, MaxFitWidth));
    }
}
