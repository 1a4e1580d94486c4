/*
 * Drives the program's main window as an operator would, with key presses and clicks, and checks
 * each step's result in the grid, returning false with the reason kept in m_failure. While it is
 * registered, DeskDialogs answers the program's boxes: yes to the change question, with every
 * other box kept. Desk reads that box list and the question count to judge each step. A timer
 * presses Enter on the modal notice during a block, and a save-name hook answers save prompts with
 * the CSV path.
 */
#include "DeskDriver.h"

#include "app/FrmBlockHistory.h"
#include "app/FrmMain.h"
#include "forms/FileDialogs.h"
#include "forms/FrmFloatMsg.h"
#include "layout/modFormIni.h"
#include "spread/FrmFindInSpread.h"
#include "spread/SpreadGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace DeskDriver {

namespace {

QtMessageHandler g_messages = nullptr;

// Drops only notes that start with this text; everything else goes to the handler installed before
// this one, or to stderr when there was none.
void dropOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_messages)
        g_messages(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

void quietOffscreenNotes()
{
    g_messages = qInstallMessageHandler(dropOffscreenNotes);
}

QString sandboxCa(const char* sourceDir)
{
    // When the variable is unset or empty, a source folder of /src gives /src/.sandbox/tls/ca.pem.
    const QString dir = qEnvironmentVariableIsEmpty("ACCT_SANDBOX_DIR")
                            ? QString::fromUtf8(sourceDir) + QStringLiteral("/.sandbox")
                            : qEnvironmentVariable("ACCT_SANDBOX_DIR");
    return dir + QStringLiteral("/tls/ca.pem");
}

void settle()
{
    // Deferred deletes come first, because processEvents alone leaves deleteLater requests pending
    // when no event loop is running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

long statusValue(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the key match exactly: the line "VmRSS:   1234 kB" gives 1234, and a missing
    // file or key gives -1.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace DeskDriver

using DeskDriver::settle;

DeskDialogs::DeskDialogs()
{
    // Makes this object the port the program's boxes go to until the destructor unregisters it.
    Dialogs::setPort(this);
}

DeskDialogs::~DeskDialogs()
{
    Dialogs::setPort(nullptr);
}

Dialogs::Answer DeskDialogs::show(const Dialogs::Box& box)
{
    // Only a yes/no box whose text opens with this prefix counts as the change question; it is
    // counted and answered Yes.
    if (box.buttons == Dialogs::Buttons::YesNo && box.text.startsWith(QStringLiteral("정말로 ["))) {
        ++m_questions;
        return Dialogs::Answer::Yes;
    }
    // Any other box is answered with its own default button and kept for others() and
    // takeOthers().
    m_others << box.caption + QStringLiteral(": ") + box.text;
    return box.defaultButton;
}

QStringList DeskDialogs::takeOthers()
{
    QStringList taken;
    taken.swap(m_others);
    return taken;
}

// The three controls are found by object name and may be null; ready() reports whether all three
// were found, and the other steps rely on them.
Desk::Desk(FrmMain& window, DeskDialogs& dialogs, const QString& csvPath, bool boxesExpected)
    : m_window(window), m_dialogs(dialogs), m_csvPath(csvPath), m_boxesExpected(boxesExpected),
      m_grid(window.findChild<SpreadGrid*>(QStringLiteral("spMain"))),
      m_txtUser(window.findChild<QLineEdit*>(QStringLiteral("txtUser"))),
      m_cmdBlock(window.findChild<QPushButton*>(QStringLiteral("cmdBlock")))
{
    // The notice after a change closes with Enter as soon as it shows, as a quick operator's does.
    m_noticeKey.setInterval(5);
    // Fires only while block() runs the timer around its click, and records the notice text before
    // closing the notice with Enter.
    QObject::connect(&m_noticeKey, &QTimer::timeout, [this] {
        FrmFloatMsg* msg = FrmFloatMsg::loaded();
        if (msg && msg->isVisible() && msg->isModal()) {
            m_notice = msg->lblMsg->text();
            QTest::keyClick(msg, Qt::Key_Return);
        }
    });
    // Every save prompt gets the CSV path, whatever its three arguments are, until the destructor
    // clears the hook.
    FileDialogs::setSaveNameSource(
        [this](const QString&, const QString&, const QString&) { return m_csvPath; });
}

Desk::~Desk()
{
    FileDialogs::setSaveNameSource({});
}

bool Desk::ready() const
{
    return m_grid && m_txtUser && m_cmdBlock;
}

int Desk::rows() const
{
    return m_grid->MaxRows();
}

bool Desk::search(const QString& text, int least, int most)
{
    activate();
    m_txtUser->setFocus();
    m_txtUser->setText(text);
    QTest::keyClick(m_txtUser, Qt::Key_Return);
    settle();
    const int rows = m_grid->MaxRows();
    if (rows < least || rows > most)
        return fail(QStringLiteral("search \"%1\" found %2 rows").arg(text).arg(rows));
    return quiet();
}

bool Desk::findMiddleRow()
{
    // The middle row, counting from 1: both 7 rows and 8 rows give row 4.
    const int target = (m_grid->MaxRows() + 1) / 2;
    QString text;
    m_grid->GetText(3, target, text);
    bool opened = false;
    // Runs on the next turn of an event loop, inside the dialog's own loop if Ctrl+F opens it
    // modally. The captured locals still exist then, because settle() below runs any timer still
    // waiting before this function returns.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<FrmFindInSpread*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        opened = true;
        dialog->findChild<QLineEdit*>(QStringLiteral("txtFindWd"))->setText(text);
        dialog->findChild<QComboBox*>(QStringLiteral("cboFindDir"))->setCurrentIndex(0);
        dialog->findChild<QCheckBox*>(QStringLiteral("chkSameAll"))->setChecked(true);
        dialog->findChild<QPushButton*>(QStringLiteral("cmdFind"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
    });
    m_grid->SetActiveCell(2, m_grid->MaxRows());
    QTest::keyClick(m_grid, Qt::Key_F, Qt::ControlModifier);
    settle();
    if (!opened)
        return fail(QStringLiteral("Ctrl+F opened no find dialog"));
    // A found cell becomes the active cell, and column 3 is the user ID column that rowOf also
    // reads.
    if (m_grid->ActiveRow() != target || m_grid->ActiveCol() != 3)
        return fail(QStringLiteral("find \"%1\" stopped at column %2 row %3, not row %4")
                        .arg(text)
                        .arg(m_grid->ActiveCol())
                        .arg(m_grid->ActiveRow())
                        .arg(target));
    return quiet();
}

bool Desk::block(const QString& userId, Block* result)
{
    activate();
    const int row = rowOf(userId);
    if (row == 0)
        return fail(QStringLiteral("%1 is not in the grid").arg(userId));
    m_grid->GetText(26, row, result->before);
    m_grid->SetActiveCell(3, row);
    const int questions = m_dialogs.questions();
    m_notice.clear();
    // Started before the click so that it is already running when the notice shows during the
    // click.
    m_noticeKey.start();
    m_cmdBlock->click();
    m_noticeKey.stop();
    settle();
    m_grid->GetText(26, row, result->after);
    result->asked = m_dialogs.questions() == questions + 1;
    result->notice = m_notice;
    return quiet();
}

bool Desk::blockAndUnblock(const QString& userId)
{
    for (int i = 0; i < 2; ++i) {
        Block b;
        if (!block(userId, &b))
            return false;
        // Each of the two presses must have asked the question and changed column 26.
        if (!b.asked || b.after == b.before)
            return fail(QStringLiteral("the change of %1 did not happen (column 26: %2 -> %3)")
                            .arg(userId, b.before, b.after));
    }
    return true;
}

bool Desk::history(const QString& userId, int least, int* shown)
{
    activate();
    const int row = rowOf(userId);
    if (row == 0)
        return fail(QStringLiteral("%1 is not in the grid").arg(userId));
    m_grid->SetActiveCell(3, row);
    QString appId;
    m_grid->GetText(1, row, appId);
    m_window.ShowBlockHistory();
    settle();
    FrmBlockHistory* window = FrmBlockHistory::find(userId, appId.toLongLong());
    if (!window)
        return fail(QStringLiteral("no block history of %1").arg(userId));
    const int rows = window->grid()->MaxRows();
    window->close();
    settle();
    // Looked up again after close and settle, so a window that stayed open fails the step.
    if (FrmBlockHistory::find(userId, appId.toLongLong()))
        return fail(QStringLiteral("the block history of %1 stayed open").arg(userId));
    if (rows < least)
        return fail(QStringLiteral("the block history of %1 has %2 rows").arg(userId).arg(rows));
    if (shown)
        *shown = rows;
    return quiet();
}

bool Desk::exportCsv()
{
    m_window.SaveGridAsCsv();
    settle();
    // The size is read before removal; a file that was never written reads as 0 bytes and fails
    // the 100-byte check.
    const qint64 size = QFileInfo(m_csvPath).size();
    QFile::remove(m_csvPath);
    if (size < 100)
        return fail(QStringLiteral("the CSV file has %1 bytes").arg(size));
    return quiet();
}

bool Desk::saveLayout(int round)
{
    // Columns cycle through 2, 3 and 4. Odd rounds widen by 1 and even rounds narrow by 1 but not
    // below 2; round 5, for example, widens column 4.
    const int col = 2 + round % 3;
    const double width = m_grid->ColWidth(col);
    m_grid->SetColWidth(col, round % 2 ? width + 1 : std::max(2.0, width - 1));
    emit m_grid->ColWidthChange(col, col);
    // Moves the window one pixel right or left, so each save also has a changed placement.
    m_window.move(m_window.pos() + QPoint(round % 2 ? 1 : -1, 0));
    modFormIni::SaveFormIni(m_window, QString());
    settle();
    if (!QFileInfo::exists(modFormIni::FormIniPath(m_window, QString())))
        return fail(QStringLiteral("no layout file"));
    return quiet();
}

// The operator works in the main window: a history may have taken the activation.
void Desk::activate()
{
    QApplication::setActiveWindow(&m_window);
}

int Desk::rowOf(const QString& userId) const
{
    for (int row = 1; row <= m_grid->MaxRows(); ++row) {
        QString text;
        m_grid->GetText(3, row, text);
        if (text == userId)
            return row;
    }
    return 0;
}

// No box came up that nobody expected.
bool Desk::quiet()
{
    // Kept boxes are not taken here, so without boxesExpected one box fails this step and every
    // later one until takeOthers() clears the list.
    if (m_boxesExpected || m_dialogs.others().isEmpty())
        return true;
    return fail(QStringLiteral("a box came up: ") + m_dialogs.others().first());
}

bool Desk::fail(const QString& why)
{
    m_failure = why;
    return false;
}
