#pragma once
// The account administration window: search accounts, block or unblock one.

#include <QMargins>
#include <QWidget>
#include <array>
#include <functional>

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
    enum class ChangeOutcome { Done, NoRow, Failed };
    ChangeOutcome changeWithLog(int row, int newValue, const QString& action);
    ChangeOutcome settleChange(int row, int newValue, const QString& action);
    void undoChange(int row, int newValue);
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
