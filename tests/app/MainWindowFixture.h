#pragma once
// A main window on the sandbox with a few accounts of its own, a temporary
// program folder, recorded message boxes, and a process end that only counts.

#include "RecordingDialogs.h"
#include "TestEnv.h"
#include "app/FrmMain.h"
#include "spread/SpreadGrid.h"

#include <QLineEdit>
#include <QPushButton>
#include <memory>

class MainWindowFixture : public TempProgramFolder
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // The account server as the next window reaches it: through a fault proxy listening on
    // `address` (clear text, as the desk login's plain twin, since the proxy reads the
    // statements), or, for an empty address, the sandbox itself as a desk reaches it.
    static void throughProxy(const QString& address);
    // Blocks by the given way, with a login that may take it straight to the sandbox: the
    // statements' rights are the plain desk twin's only (without TLS).
    static void useWay(LostChange::Way way);
    // Builds the window (its load connects to the sandbox) and shows it.
    void openWindow();
    // Types text into txtUser and presses Enter there.
    void search(const QString& text);
    // Makes the main window the active one, as the operator's click would.
    void activate();
    // The grid row of a user ID and application ID, or 0.
    int rowOf(const QString& userId, int appId = -1) const;
    QString cell(int col, int row) const;
    int foreColor(int col, int row) const;
    QStringList userIds() const;

    std::unique_ptr<FrmMain> window;
    SpreadGrid* grid = nullptr;
    QLineEdit* txtUser = nullptr;
    RecordingDialogs dialogs;
    int processEnds = 0;
};
