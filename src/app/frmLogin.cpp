#include "frmLogin.h"

#include "modQXWebDB.h"
#include "forms/Dialogs.h"
#include "forms/ResponsiveWait.h"
#include "forms/Twips.h"
#include "os/ProtectedText.h"
#include "os/SettingsStore.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

const QString frmLogin::SettingsApp = QStringLiteral("온결 업무관리");
const QString frmLogin::SettingsSection = QStringLiteral("Config");

namespace {

const QString KeyIsSavePasswd = QStringLiteral("issave_passwd");
const QString KeyPasswd = QStringLiteral("passwd");

// The one member ID this desk signs in with.
const QString FixedMemberId = QStringLiteral("tovan");

QString setting(const QString& key, const QString& defaultValue)
{
    return GetSetting(frmLogin::SettingsApp, frmLogin::SettingsSection, key, defaultValue);
}

void saveSetting(const QString& key, const QString& value)
{
    SaveSetting(frmLogin::SettingsApp, frmLogin::SettingsSection, key, value);
}

// The remembered password is kept protected for this user where the system can.
QString rememberedPassword(const QString& defaultValue)
{
    return GetProtectedSetting(frmLogin::SettingsApp, frmLogin::SettingsSection, KeyPasswd,
                               ProtectedText::RememberedPassword, defaultValue);
}

void rememberPassword(const QString& password)
{
    SaveProtectedSetting(frmLogin::SettingsApp, frmLogin::SettingsSection, KeyPasswd,
                         ProtectedText::RememberedPassword, password);
}

// The focus moving because a window was activated or deactivated (a message
// box opening, the dialog hiding, another application) or a popup opened is
// no entering or leaving of a control: the operator has not moved it.
bool operatorMovedFocus(const QEvent* e)
{
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(e)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

} // namespace

frmLogin::frmLogin(QWidget* parent) : QDialog(parent)
{
    ResponsiveWait::holdClosesOf(this);
    buildControls();
    load();
}

void frmLogin::buildControls()
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("로그인"));
    setFont(QFont(QStringLiteral("굴림"), 9));

    Label1 = new QLabel(QStringLiteral("(온결 홈페이지에 회원으로 등록한 아이디와 암호를 입력하세요.)"), this);
    lblLabels_0 = new QLabel(QStringLiteral("아이디(&U):"), this);
    lblLabels_1 = new QLabel(QStringLiteral("암호(&P):"), this);
    txtUserName = new QLineEdit(this);
    txtPassword = new QLineEdit(this);
    cmdOK = new QPushButton(QStringLiteral("확인"), this);
    chkpwdSave = new QCheckBox(QStringLiteral("저장"), this);
    cmdCancel = new QPushButton(QStringLiteral("취소"), this);

    Label1->setObjectName(QStringLiteral("Label1"));
    lblLabels_0->setObjectName(QStringLiteral("lblLabels_0"));
    lblLabels_1->setObjectName(QStringLiteral("lblLabels_1"));
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    chkpwdSave->setObjectName(QStringLiteral("chkpwdSave"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    lblLabels_0->setBuddy(txtUserName);
    lblLabels_1->setBuddy(txtPassword);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    cmdOK->setDefault(true);

    Label1->setGeometry(Twips::rect(120, 150, 5040, 255));
    lblLabels_0->setGeometry(Twips::rect(240, 600, 1200, 270));
    txtUserName->setGeometry(Twips::rect(1500, 555, 3300, 345));
    lblLabels_1->setGeometry(Twips::rect(240, 1035, 1200, 270));
    txtPassword->setGeometry(Twips::rect(1500, 990, 3300, 345));
    cmdOK->setGeometry(Twips::rect(780, 1620, 1140, 390));
    chkpwdSave->setGeometry(Twips::rect(2160, 1680, 900, 270));
    cmdCancel->setGeometry(Twips::rect(3240, 1620, 1140, 390));
    setFixedSize(Twips::toPixels(5280), Twips::toPixels(2280));

    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(lblLabels_0),
                       static_cast<QWidget*>(lblLabels_1)})
        w->setFocusPolicy(Qt::NoFocus);
    setTabOrder(txtUserName, txtPassword);
    setTabOrder(txtPassword, cmdOK);
    setTabOrder(cmdOK, chkpwdSave);
    setTabOrder(chkpwdSave, cmdCancel);

    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
    connect(chkpwdSave, &QCheckBox::toggled, this, &frmLogin::chkpwdSave_Click);
    connect(txtPassword, &QLineEdit::textChanged, this, [this] { m_passwordChanged = true; });
    txtPassword->installEventFilter(this);
}

void frmLogin::load()
{
    m_loginSucceeded = false;
    txtPassword->setText(rememberedPassword(txtPassword->text()));
    // Only "1" ticks the box; the dialog itself never writes anything but "0" or "1".
    // The dialog is not visible yet, so the check box handler stores nothing here.
    chkpwdSave->setChecked(setting(KeyIsSavePasswd, QStringLiteral("0")).trimmed().toInt() == 1);
    m_firstActivation = true;
}

bool frmLogin::event(QEvent* e)
{
    const bool handled = QDialog::event(e);
    if (e->type() == QEvent::WindowActivate)
        firstActivation();
    return handled;
}

void frmLogin::firstActivation()
{
    if (!m_firstActivation)
        return;
    m_firstActivation = false;
    txtUserName->setText(FixedMemberId);
    txtUserName->setEnabled(false);
    if (!txtPassword->text().isEmpty() && !txtUserName->text().isEmpty()) {
        // Signs in once the activation has been delivered, so the dialog is on screen
        // while the member check runs and its failure box has a window to return to.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isVisible())
                    cmdOK_Click();
            },
            Qt::QueuedConnection);
    }
}

void frmLogin::cmdOK_Click()
{
    ResponsiveWait::Operation operation;
    QString displayName;
    bool connectionFailed = false;
    if (modQXWebDB::ExistQXMember(txtUserName->text(), txtPassword->text(), displayName, connectionFailed)) {
        m_loginSucceeded = true;
        hide();
        return;
    }
    // The connect box has told what went wrong; the password may well be right.
    if (connectionFailed)
        return;
    Dialogs::Box box;
    box.text = QStringLiteral("암호가 잘못되었습니다.");
    box.caption = QStringLiteral("로그인");
    Dialogs::show(box);
    txtPassword->setFocus();
    txtPassword->setSelection(0, static_cast<int>(txtPassword->text().size()));
}

void frmLogin::cmdCancel_Click()
{
    hide();
}

void frmLogin::reject()
{
    cmdCancel_Click();
}

void frmLogin::chkpwdSave_Click(bool ticked)
{
    if (!isVisible())
        return;
    saveSetting(KeyIsSavePasswd, ticked ? QStringLiteral("1") : QStringLiteral("0"));
    // Ticking remembers whatever is in the box now, checked or not; unticking forgets at once.
    rememberPassword(ticked ? txtPassword->text() : QString());
}

bool frmLogin::eventFilter(QObject* watched, QEvent* e)
{
    const bool focusChange = e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut;
    if (watched == txtPassword && focusChange && operatorMovedFocus(e)) {
        if (e->type() == QEvent::FocusIn) {
            m_passwordChanged = false;
        } else if (e->type() == QEvent::FocusOut) {
            // The flag stays set: only the next focus entry clears it.
            if (chkpwdSave->isChecked() && m_passwordChanged)
                rememberPassword(txtPassword->text());
        }
    }
    return QDialog::eventFilter(watched, e);
}
