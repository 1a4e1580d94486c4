// The main grid's context menu: block history and saving the grid as CSV.
#include "FrmMain.h"

#include "spread/modSpreadCsv.h"
#include "os/Clock.h"
#include "spread/SpreadGrid.h"

#include <QAction>

namespace {

// The action is parented to the grid and added to its actions, so it appears in the grid's context
// menu; WidgetWithChildrenShortcut lets Ctrl+L and Ctrl+S fire only while focus is inside the
// grid.
QAction* gridAction(SpreadGrid* grid, const char* name, const QString& text, const QKeySequence& key)
{
    auto* action = new QAction(text, grid);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid->addAction(action);
    return action;
}

} // namespace

void FrmMain::buildGridMenu()
{
    // The menu shows each action's shortcut beside it.
    connect(gridAction(spMain, "mnuBlockHistory", QStringLiteral("차단 이력"),
                       QKeySequence(Qt::CTRL | Qt::Key_L)),
            &QAction::triggered, this, &FrmMain::ShowBlockHistory);
    connect(
        gridAction(spMain, "mnuSaveCsv", QStringLiteral("CSV로 저장…"), QKeySequence(Qt::CTRL | Qt::Key_S)),
        &QAction::triggered, this, &FrmMain::SaveGridAsCsv);
    // Right-clicking the grid lists its actions in the order they were added, so block history
    // comes before saving.
    spMain->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void FrmMain::SaveGridAsCsv()
{
    // The name carries the time only to the minute, so two saves in the same minute suggest the
    // same file name.
    const QString name = QStringLiteral("계정목록_") +
                         Clock::now().toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".csv");
    modSpreadCsv::SaveSpreadAsCsv(*spMain, modSpreadCsv::SuggestedPath(name));
}
