// The main window: controls, load, resize, keys and unload.
#include "FrmMain.h"

#include "AccountSearch.h"
#include "Deployment.h"
#include "db/ReplicaReads.h"
#include "db/modMySQL_Func.h"
#include "forms/KeyCodes.h"
#include "forms/ResponsiveWait.h"
#include "forms/Twips.h"
#include "forms/modFrmCtrl.h"
#include "forms/modMsgBox.h"
#include "layout/FormWindow.h"
#include "layout/modFormIni.h"
#include "modHostInfo.h"
#include "modWinver.h"
#include "os/Clock.h"
#include "spread/SpreadGrid.h"
#include "spread/modSpread60.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTimer>
#include <cmath>
#include <optional>

namespace {

std::function<void()> g_processEnd;
QString g_accountDbHost;
QString g_accountDbUser;
QString g_accountDbPassword;
std::optional<QString> g_accountDbReplicaHost;

// Design constants, in twips.
constexpr int DesignWidth = 15300;
constexpr int DesignHeight = 10620;
constexpr int DesignClientWidth = 15180;
constexpr int DesignClientHeight = 10215;
constexpr int MinWidth = 4635;
constexpr int MinHeight = 5000;
constexpr int StatusBarHeight = 375;
// Editions before this code release query results as soon as they are read.
constexpr int ResultReleaseFromEdition = 80;

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter on a focused button presses it, as Space does.
    b->setAutoDefault(true);
    return b;
}

// Draws a push button as the program's style does, and its face in one colour over it. The
// styles that draw buttons from the system's theme (windowsvista) ignore the palette's button
// colour; this face shows on every style. It sets nothing at paint time: a style sheet would
// draw the same face, but hands the style a fresh palette at every paint, and the style then
// caches each paint's pixmap under a key of its own (a day's repaints of the two coloured
// buttons filled the program's pixmap cache).
class FaceColourStyle : public QProxyStyle
{
  public:
    // Draws with a style of the application's kind.
    explicit FaceColourStyle(const QColor& face)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), m_face(face)
    {
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButtonBevel || !button || (button->features & QStyleOptionButton::Flat))
            return;
        // Inside the style's frame, which keeps its look (and shows the default button).
        const int inset = pixelMetric(PM_DefaultFrameWidth, option, widget) + 1;
        const bool down = option->state & (State_Sunken | State_On);
        painter->fillRect(option->rect.adjusted(inset, inset, -inset, -inset), down ? m_face.darker(115) : m_face);
    }

  private:
    QColor m_face;
};

void colourButton(QPushButton* b, const QColor& colour)
{
    // The frame's shades follow the face where the style takes them from the palette (Fusion).
    QPalette palette = b->palette();
    for (QPalette::ColorRole role : {QPalette::Button, QPalette::Window})
        palette.setColor(role, colour);
    b->setPalette(palette);
    auto* style = new FaceColourStyle(colour);
    style->setParent(b);
    b->setStyle(style);
}

} // namespace

void FrmMain::setProcessEnd(std::function<void()> end)
{
    g_processEnd = std::move(end);
}

void FrmMain::setAccountDbHost(const QString& host)
{
    g_accountDbHost = host;
}

void FrmMain::setAccountDbLogin(const QString& user, const QString& password)
{
    g_accountDbUser = user;
    g_accountDbPassword = password;
}

void FrmMain::setAccountDbReplicaHost(const QString& host)
{
    g_accountDbReplicaHost = host;
}

FrmMain::FrmMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("C/S 관리자(로벤지사용)"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Its close ends the connections: never while a call or its work still uses them.
    ResponsiveWait::holdClosesOf(this);
    buildControls();
    Form_Load();
}

FrmMain::~FrmMain()
{
    qApp->removeEventFilter(this);
    modMySQL_Func::ReplicaReads::setFollowingListener(nullptr);
}

void FrmMain::buildControls()
{
    resize(Twips::toPixels(DesignClientWidth), Twips::toPixels(DesignClientHeight));

    pnlTop1 = new QFrame(this);
    pnlTop1->setObjectName(QStringLiteral("pnlTop1"));
    pnlTop1->setFrameShape(QFrame::Panel);
    pnlTop1->setFrameShadow(QFrame::Raised);
    pnlTop1->setGeometry(Twips::rect(0, 0, DesignClientWidth, 465));

    cmdBlock = button(pnlTop1, "cmdBlock", QStringLiteral("차단"));
    colourButton(cmdBlock, QColor(255, 128, 128));
    cmdBlock->setGeometry(Twips::rect(60, 45, 1035, 375));

    Label1 = new QLabel(QStringLiteral("유저(F3):"), pnlTop1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(Twips::rect(6293, 135, 780, 195));

    txtUser = new QLineEdit(pnlTop1);
    txtUser->setObjectName(QStringLiteral("txtUser"));
    txtUser->setToolTip(QStringLiteral("검색Tip:  검색기호(=, %) 사용가능 (예: =qx ,  온결%, %상사)"));
    txtUser->setGeometry(Twips::rect(7103, 82, 1785, 300));

    cmdQuery = button(pnlTop1, "cmdQuery", QStringLiteral("조회(F5)"));
    colourButton(cmdQuery, QColor(192, 192, 255));
    cmdQuery->setGeometry(Twips::rect(12480, 45, 1320, 375));

    cmdClose = button(pnlTop1, "cmdClose", QStringLiteral("닫기(&C)"));
    cmdClose->setGeometry(Twips::rect(13815, 45, 1320, 375));

    pnlList = new QFrame(this);
    pnlList->setObjectName(QStringLiteral("pnlList"));
    pnlList->setFrameShape(QFrame::Panel);
    pnlList->setFrameShadow(QFrame::Sunken);
    pnlList->setGeometry(Twips::rect(0, 495, DesignClientWidth, 9345));

    spMain = new SpreadGrid(pnlList);
    spMain->setObjectName(QStringLiteral("spMain"));
    spMain->setFont(QFont(QStringLiteral("굴림"), 9));
    spMain->setGeometry(Twips::rect(45, 45, 15090, 9240));
    spMain->SetMaxCols(AccountSearch::ColumnCount);
    for (int col = 1; col <= AccountSearch::ColumnCount; ++col) {
        const auto& column = AccountSearch::Columns[static_cast<size_t>(col - 1)];
        spMain->SetText(col, 0, QString::fromUtf8(column.header));
        if (column.width > 0)
            spMain->SetColWidth(col, column.width);
    }

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    m_datePanel = new QLabel(StatusBar1);
    m_datePanel->setObjectName(QStringLiteral("sbrDate"));
    m_timePanel = new QLabel(StatusBar1);
    m_timePanel->setObjectName(QStringLiteral("sbrTime"));
    m_textPanel = new QLabel(StatusBar1);
    m_textPanel->setObjectName(QStringLiteral("sbrText"));
    StatusBar1->addWidget(m_datePanel);
    StatusBar1->addWidget(m_timePanel);
    StatusBar1->addWidget(m_textPanel, 1);
    StatusBar1->setGeometry(Twips::rect(0, 9840, DesignClientWidth, StatusBarHeight));
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &FrmMain::updateClock);
    m_clock->start();
    updateClock();

    // Of the controls only these take the focus, and the grid has it first.
    for (QWidget* w : {static_cast<QWidget*>(pnlTop1), static_cast<QWidget*>(pnlList),
                       static_cast<QWidget*>(Label1), static_cast<QWidget*>(StatusBar1)})
        w->setFocusPolicy(Qt::NoFocus);
    QWidget::setTabOrder(spMain, cmdBlock);
    QWidget::setTabOrder(cmdBlock, cmdClose);
    QWidget::setTabOrder(cmdClose, txtUser);
    QWidget::setTabOrder(txtUser, cmdQuery);
    QWidget::setTabOrder(cmdQuery, spMain);
    spMain->setFocus();

    connect(cmdQuery, &QPushButton::clicked, this, &FrmMain::cmdQuery_Click);
    connect(cmdClose, &QPushButton::clicked, this, &FrmMain::close);
    connect(cmdBlock, &QPushButton::clicked, this, &FrmMain::cmdBlock_Click);
    connect(spMain, &SpreadGrid::KeyDown, this,
            [this](int& keyCode, int shift) { modSpread60::SpreadKeyDown(*spMain, keyCode, shift); });
    connect(spMain, &SpreadGrid::ColWidthChange, this, &FrmMain::spMain_ColWidthChange);
    connect(spMain, &SpreadGrid::LeaveCell, this, &FrmMain::spMain_LeaveCell);
    buildGridMenu();
    // The window sees every key before its controls do.
    qApp->installEventFilter(this);
}

void FrmMain::Form_Load()
{
    // The connect and the settle of earlier changes: a close meanwhile waits for them.
    ResponsiveWait::Operation operation;
    const QString host =
        g_accountDbHost.isEmpty() ? QString::fromUtf8(Deployment::AccountDbHost) : g_accountDbHost;
    setWindowTitle(windowTitle() + QStringLiteral(" v%1.%2.%3")
                                       .arg(Deployment::VersionMajor)
                                       .arg(Deployment::VersionMinor)
                                       .arg(Deployment::VersionRevision));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move((screen.width() - Twips::toPixels(DesignWidth)) / 2, 0);
    keepMinimumOuterSize();

    // The administrator log names the desk by the address it reaches this server from.
    modHostInfo::SetReferenceServer(host, 3306);
    const QString replica =
        g_accountDbReplicaHost.value_or(QString::fromUtf8(Deployment::AccountDbReplicaHost));
    // A replica that stops following is said once; until it follows again the account
    // database answers the searches.
    modMySQL_Func::ReplicaReads::setFollowingListener([](bool following) {
        if (!following)
            modMsgBox::ShowInfoBox(
                QStringLiteral("조회용 복제 서버가 계정 서버의 변경을 따라오지 않고 있습니다.") +
                QStringLiteral("\r\n") +
                QStringLiteral("복제가 다시 따라올 때까지 계정 서버에서 조회합니다."));
    });
    const bool deployed = g_accountDbUser.isEmpty();
    modMySQL_Func::DBInit(host, deployed ? QString::fromUtf8(Deployment::AccountDbUser) : g_accountDbUser,
                          deployed ? QString::fromUtf8(Deployment::AccountDbPassword) : g_accountDbPassword,
                          QStringLiteral("app_admin"), replica, 0, QStringLiteral("euckr"));
    // Said in its box: the program does not run on such a database.
    if (modMySQL_Func::DBRefusedOnCluster())
        QTimer::singleShot(0, this, &QWidget::close);
    const int edition = modWinver::GetOSTypeCode();
    if (edition > 0 && edition < ResultReleaseFromEdition)
        modMySQL_Func::DBSetMemFree(true);
    // Changes an earlier run could not settle get their log row, or are undone, first.
    settleJournal();

    SetupGrid();
    modFormIni::LoadFormIni(*this, false, QString());

    m_loadBounds = bounds();
}

// The smallest outer size holds for the frame the window really has; until the window system
// has put one round the window, the design frame stands in for it.
void FrmMain::keepMinimumOuterSize()
{
    QMargins frame = FormWindow::FrameMargins(*this);
    QSize border(frame.left() + frame.right(), frame.top() + frame.bottom());
    if (frame.isNull())
        border = QSize(Twips::toPixels(DesignWidth) - Twips::toPixels(DesignClientWidth),
                       Twips::toPixels(DesignHeight) - Twips::toPixels(DesignClientHeight));
    const QSize minimum(Twips::toPixels(MinWidth) - border.width(),
                        Twips::toPixels(MinHeight) - border.height());
    if (minimum != minimumSize())
        setMinimumSize(minimum);
}

std::array<long, 4> FrmMain::bounds() const
{
    return {std::lround(FormWindow::Left(*this)), std::lround(FormWindow::Top(*this)),
            std::lround(FormWindow::Width(*this)), std::lround(FormWindow::Height(*this))};
}

void FrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        QTimer::singleShot(0, this, [this] { m_loadBounds = bounds(); });
    }
}

// The bounds compared on unload are the ones the operator first sees. A window
// manager puts its frame round the window some time after it shows, and an
// outer size restored before that is applied only once the frame is there:
// until then the bounds taken at load are taken again whenever the frame
// changes, and once more after the waiting size has been applied. Without a
// frame (or once it is in place) a move or resize is the operator's own.
void FrmMain::takeLoadBoundsAgain()
{
    if (!m_shown || m_unloading)
        return;
    const QMargins frame = FormWindow::FrameMargins(*this);
    if (frame == m_loadFrame && !m_loadSizePending)
        return;
    m_loadBounds = bounds();
    m_loadFrame = frame;
    m_loadSizePending = !frame.isNull() && FormWindow::OuterSizePending(*this);
}

void FrmMain::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    takeLoadBoundsAgain();
    keepMinimumOuterSize();
}

void FrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    takeLoadBoundsAgain();
    keepMinimumOuterSize();
    if (isMinimized())
        return;
    const int clientWidth = width();
    const int statusHeight = Twips::toPixels(StatusBarHeight);
    pnlTop1->resize(clientWidth, pnlTop1->height());
    pnlList->resize(clientWidth, std::max(0, height() - pnlList->y() - statusHeight));
    spMain->resize(std::max(0, pnlList->width() - 2 * spMain->x()),
                   std::max(0, pnlList->height() - 2 * spMain->y()));
    StatusBar1->setGeometry(0, height() - statusHeight, clientWidth, statusHeight);
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::FocusIn)
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::FocusIn) {
        if (watched == txtUser)
            modFrmCtrl::SelectAllOnFocus();
        return false;
    }

    // A key event travels up to the parents when a control ignores it: handle it once, where it starts.
    if (!widget->hasFocus())
        return false;
    const KeyCodes::KeyStroke key = KeyCodes::fromEvent(*static_cast<QKeyEvent*>(event));
    if (key.keyCode == KeyCodes::F5) {
        cmdQuery->click();
    } else if (key.keyCode == KeyCodes::F3) {
        txtUser->setFocus(Qt::OtherFocusReason);
    } else if (key.keyCode == KeyCodes::Escape) {
        cmdClose->click(); // the window's cancel button
        return true;
    }
    if (watched == txtUser) {
        if (key.keyCode == KeyCodes::Enter) {
            cmdQuery->click();
            return true;
        }
        modFrmCtrl::KeyToTab(static_cast<std::int16_t>(key.keyCode));
    }
    return false;
}

void FrmMain::cmdQuery_Click()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SearchAccounts();
    QApplication::restoreOverrideCursor();
}

void FrmMain::spMain_ColWidthChange(int col1, int col2)
{
    for (int col = col1; col <= col2; ++col)
        modFormIni::SaveSpreadColWidth(*this, *spMain, col, QString(), -1);
}

void FrmMain::SetStatusText(const QString& text)
{
    m_textPanel->setText(text);
}

QString FrmMain::statusText() const
{
    return m_textPanel->text();
}

void FrmMain::updateClock()
{
    const QDateTime now = Clock::now();
    m_datePanel->setText(now.toString(QStringLiteral("yyyy-MM-dd")));
    m_timePanel->setText(now.toString(QStringLiteral("HH:mm")));
}

void FrmMain::closeEvent(QCloseEvent* event)
{
    if (m_unloading) {
        event->accept();
        return;
    }
    m_unloading = true;
    if (bounds() != m_loadBounds)
        modFormIni::SaveFormIni(*this, QString());
    modMySQL_Func::DBClose();
    event->accept();
    if (g_processEnd)
        g_processEnd();
    else
        QCoreApplication::exit(0);
}
