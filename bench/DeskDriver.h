#pragma once
// The operator at the program's main window, offscreen: each command as the keyboard or the mouse
// gives it, with the boxes answered as an operator answers them. The benches that run a desk's work
// through the real windows share it.

#include "forms/Dialogs.h"

#include <QString>
#include <QStringList>
#include <QTimer>

class FrmMain;
class QLineEdit;
class QPushButton;
class SpreadGrid;

namespace DeskDriver {

// Drops the offscreen platform's note on every window raised or sized; it tells nothing here.
void quietOffscreenNotes();

// The sandbox's CA (ACCT_SANDBOX_DIR, or .sandbox in the source folder).
QString sandboxCa(const char* sourceDir);

// Lets deferred deletes happen and the queued work run, as the main loop would between commands.
void settle();

// A number of this process's /proc/self/status ("VmRSS", "VmHWM", "Threads"), or -1.
long statusValue(const char* key);

} // namespace DeskDriver

// Boxes the desk answers: yes to the question before a block or an unblock; any other box is
// answered with its default button and kept.
class DeskDialogs : public Dialogs::Port
{
  public:
    DeskDialogs();
    ~DeskDialogs() override;

    Dialogs::Answer show(const Dialogs::Box& box) override;

    int questions() const { return m_questions; }
    // The other boxes, "caption: text" each.
    const QStringList& others() const { return m_others; }
    QStringList takeOthers();

  private:
    int m_questions = 0;
    QStringList m_others;
};

class Desk
{
  public:
    // With `boxesExpected` a box other than the block's question is an outcome the caller reads
    // (DeskDialogs::takeOthers), not a failure of the step.
    Desk(FrmMain& window, DeskDialogs& dialogs, const QString& csvPath, bool boxesExpected = false);
    ~Desk();

    bool ready() const;
    const QString& failure() const { return m_failure; }
    int rows() const;

    // Enter in txtUser; the rows found must lie within [least, most].
    bool search(const QString& text, int least, int most);

    // Ctrl+F in the grid: the dialog finds the user ID of the middle row, searching along the rows
    // from the last one for the whole text.
    bool findMiddleRow();

    // What one press of cmdBlock came to: the state column before and after, whether the question
    // came, and the notice the program showed (empty when none).
    struct Block
    {
        QString before;
        QString after;
        bool asked = false;
        QString notice;
    };
    // cmdBlock on the account's row once; false when the account is not in the grid.
    bool block(const QString& userId, Block* result);

    // cmdBlock on the account's row twice: a block and an unblock (or the other way round for an
    // account that was blocked), each changing column 26.
    bool blockAndUnblock(const QString& userId);

    // The block history of the account, opened and closed again; it shows at least `least` rows.
    bool history(const QString& userId, int least, int* shown = nullptr);

    // The grid as CSV, to the temporary file, which then goes again.
    bool exportCsv();

    // A column made wider or narrower, saved as the grid signals it when the operator lets go of
    // the column border, and the placement saved as the window's close saves it.
    bool saveLayout(int round);

  private:
    void activate();
    int rowOf(const QString& userId) const;
    bool quiet();
    bool fail(const QString& why);

    FrmMain& m_window;
    DeskDialogs& m_dialogs;
    QString m_csvPath;
    bool m_boxesExpected;
    SpreadGrid* m_grid;
    QLineEdit* m_txtUser;
    QPushButton* m_cmdBlock;
    QTimer m_noticeKey;
    QString m_notice;
    QString m_failure;
};
