#pragma once
// The sign-in dialog shown before the main window. The member ID is fixed; the
// password can be remembered in the per-user settings, and a remembered one signs
// in by itself the first time the dialog is shown.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmLogin : public QDialog
{
    Q_OBJECT

public:
    // Settings of this dialog: fixed, not the program title, so they survive a renamed program.
    static const QString SettingsApp;     // "온결 업무관리"
    static const QString SettingsSection; // "Config"

    explicit frmLogin(QWidget* parent = nullptr);

    // The dialog's only result: true once the member check has passed.
    bool LoginSucceeded() const { return m_loginSucceeded; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Esc and the close box take the Cancel road.
    void reject() override;

private:
    void buildControls();
    void load();
    void firstActivation();
    void cmdOK_Click();
    void cmdCancel_Click();
    void chkpwdSave_Click(bool ticked);

    QLabel* Label1 = nullptr;
    QLabel* lblLabels_0 = nullptr;
    QLabel* lblLabels_1 = nullptr;
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QCheckBox* chkpwdSave = nullptr;
    QPushButton* cmdCancel = nullptr;

    bool m_loginSucceeded = false;
    bool m_firstActivation = false;
    bool m_passwordChanged = false;
};
