#pragma once
// The account administration window: search accounts, block or unblock one.

#include <QMargins>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class SpreadGrid;

namespace AccountSearch {
struct Row;
}
namespace modMySQL_Func {
class KeptBoxes;
}
#include "LostChange.h"

class FrmMain : public QWidget
{
    Q_OBJECT

  public:
    // Loads the window: connects to the account database, styles the grid and
    // restores the saved layout.
    explicit FrmMain(QWidget* parent = nullptr);
    ~FrmMain() override;

    void SetStatusText(const QString& text);
    QString statusText() const;

    // The search, as F5, Enter in txtUser and cmdQuery run it.
    void SearchAccounts();
    // Block or unblock the account under the cursor.
    void cmdBlock_Click();
    QString GetWhereOfRow(int row);
    // How the log row of a change fared: written, refused by the server (or never sent), or
    // sent without an answer.
    enum class LogWrite { Written, Refused, Lost };
    LogWrite WriteLog(int row, short logtype, const QString& bigo);
    // The grid's context menu: the block history of the account under the cursor, the grid as CSV.
    void ShowBlockHistory();
    void SaveGridAsCsv();

    SpreadGrid* grid() const { return spMain; }

    // Closing the window ends the program; tests replace the ending.
    static void setProcessEnd(std::function<void()> end);
    // The account database host; tests may point the window elsewhere before constructing it.
    static void setAccountDbHost(const QString& host);
    // The login for the account server instead of the deployment's (empty: the deployment's).
    static void setAccountDbLogin(const QString& user, const QString& password);
    // How blocks are made instead of the deployment's way (nothing: the deployment's).
    static void setChangeWay(std::optional<LostChange::Way> way);
    // Its read replica for the searches (empty: none).
    static void setAccountDbReplicaHost(const QString& host);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void showNoData();
    void buildControls();
    void buildGridMenu();
    void Form_Load();
    void SetupGrid();
    void cmdQuery_Click();
    void spMain_LeaveCell(int col, int row, int newCol, int newRow);
    // The block button and the status bar for the account of a row.
    void showRowState(int row);

    // A block or unblock with its log row, both or neither.
    enum class ChangeOutcome {
        Done,    // made, with its log row
        NoRow,   // matched no row: the account is not what the grid shows
        Failed,  // not made
        Refused, // refused as a whole by the server (deadlock, a cluster's lost commit): not made
        Unknown, // the server could not tell: kept in the journal for the next connect
        Refusal, // not sent: the change names no single account
        Elsewhere,         // changed elsewhere meanwhile: its end is for the history to tell
        JournalUnwritable, // not sent: the journal could not be written
        JournalBusy,       // not sent: another session holds the journal
    };
    struct ChangeResult
    {
        ChangeOutcome outcome = ChangeOutcome::Failed;
        bool cancelled = false; // the operator stopped one of its statements
        int error = 0;          // the server's error of the statement that failed
        QString lastChange;     // the account's last log row, when it was in that state already
        QString journalError;   // why the journal could not be written
    };
    ChangeResult changeWithLog(LostChange::Change& change);
    ChangeResult changeByProcedure(const LostChange::Change& change);
    ChangeResult changeByStatements(LostChange::Change& change);
    ChangeResult settle(const LostChange::Change& change, ChangeResult result);
    LostChange::Outcome settleKept(const LostChange::Change& change);
    void tellNotDone(const ChangeResult& result, const LostChange::Change& change, int row,
                     modMySQL_Func::KeptBoxes& boxes);
    // Settles what the journal kept of earlier runs.
    void settleJournal();
    // The grid row as the account server holds the account now.
    void RefreshRow(int row);
    // The cells and colours of one account in grid row r.
    void showAccount(int r, const AccountSearch::Row& row);
    void spMain_ColWidthChange(int col1, int col2);
    void updateClock();

    QFrame* pnlTop1;
    QPushButton* cmdBlock;
    QLabel* Label1;
    QLineEdit* txtUser;
    QPushButton* cmdQuery;
    QPushButton* cmdClose;
    QFrame* pnlList;
    SpreadGrid* spMain;
    QStatusBar* StatusBar1;
    QLabel* m_datePanel;
    QLabel* m_timePanel;
    QLabel* m_textPanel;
    QTimer* m_clock;

    void keepMinimumOuterSize();

    // Left, top, width and height in whole twips.
    std::array<long, 4> bounds() const;

    // Bounds at the end of loading, compared on unload; taken again as the
    // window system finishes placing the window (see takeLoadBoundsAgain).
    void takeLoadBoundsAgain();
    std::array<long, 4> m_loadBounds{};
    QMargins m_loadFrame;
    bool m_loadSizePending = false;
    bool m_shown = false;
    bool m_unloading = false;
};
