#pragma once
// The find dialog of every grid: searches the cells for a text along the rows
// or down the columns, wraps round at the end, passes over hidden columns and
// makes the hit the grid's active cell. Text, direction and exact match are
// remembered for the rest of the program run.

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class SpreadGrid;

class FrmFindInSpread : public QDialog
{
    Q_OBJECT

  public:
    // The load step: the controls get what the dialog last closed with.
    explicit FrmFindInSpread(QWidget* parent = nullptr);

    // MinCol/MaxCol -1: the grid's first and last column.
    void SetFormInit(SpreadGrid& sp, int MinCol, int MaxCol);

    // What a fresh program run starts with (for tests).
    static void forgetLastSearch();

    void done(int result) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void onFindClicked();
    bool find(int activeCol, int activeRow, const QString& text, int flags, int* hitCol, int* hitRow);
    int searchRowVisible(int row, int colAfter, const QString& text, int flags);
    bool columnHidden(int col);

    QLineEdit* txtFindWd;
    QComboBox* cboFindDir;
    QCheckBox* chkSameAll;
    QPushButton* cmdFind;
    QPushButton* cmdClose;

    QPointer<SpreadGrid> m_grid;
    int m_colBefore = 0; // searches along a row start after this column
    int m_lastCol = 0;
};
