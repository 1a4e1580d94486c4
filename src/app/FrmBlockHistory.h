#pragma once
// The block history of one account: a modeless window listing its rows of the
// administrator log, newest first. One window per account; a block or unblock
// of that account refreshes it.

#include <QDialog>

class QLabel;
class QPushButton;
class SpreadGrid;

class FrmBlockHistory : public QDialog
{
    Q_OBJECT

  public:
    // Opens the account's window, or brings its open one to the front and reads it again.
    static FrmBlockHistory* ShowFor(const QString& userId, qint64 appId, const QString& appName,
                                    QWidget* parent);
    // Reads the open window of the account again, if there is one.
    static void RefreshFor(const QString& userId, qint64 appId);
    // The open window of the account, or none.
    static FrmBlockHistory* find(const QString& userId, qint64 appId);

    ~FrmBlockHistory() override;

    // Reads the account's log rows into the grid. False when the server could not answer.
    bool Refresh();
    QString statusText() const;
    SpreadGrid* grid() const { return spHistory; }

  private:
    FrmBlockHistory(const QString& userId, qint64 appId, const QString& appName, QWidget* parent);
    void fitColumns();

    QString m_userId;
    qint64 m_appId;
    SpreadGrid* spHistory;
    QLabel* lblStatus;
    QPushButton* cmdRefresh;
    QPushButton* cmdClose;
};
