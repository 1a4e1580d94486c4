/*
 * A frameless message window that is centred on the primary screen and shows one bold line over a
 * painted gradient band. InitForm sets the text and, given a positive delay in milliseconds,
 * starts the timer. The window unloads, by hiding and then deleting itself later, when the timer
 * fires, when it is closed, or on a click or Enter while the timer runs. The newest window built
 * counts as the loaded one until it unloads. Any message windows left at application exit are
 * deleted by a post routine that the first construction registers.
 */
#include "FrmFloatMsg.h"

#include "Dialogs.h"
#include "Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

// QPointer clears itself when the window is deleted, so loaded() gives null rather than a dangling
// pointer.
QPointer<FrmFloatMsg> g_loaded;

// Colours of the band: a pale blue face with a darker frame and an accent bar.
const QColor FaceTop(0xFB, 0xFD, 0xFF);
const QColor FaceBottom(0xD8, 0xE6, 0xF5);
const QColor Frame(0x5B, 0x7B, 0xA8);
const QColor Accent(0x2F, 0x5E, 0x9A);
const QColor Shadow(0x3A, 0x4B, 0x63);
const QColor TextColour(0x1B, 0x2A, 0x44);

// Top-level windows are not released with the application; a message still on
// screen, or one released but not yet deleted, goes with it here.
void releaseAllAtExit()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (qobject_cast<FrmFloatMsg*>(window))
            delete window;
    }
}

} // namespace

FrmFloatMsg::FrmFloatMsg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_picture(backgroundPicture())
{
    // The static initialiser runs once per process, so the exit routine is registered only once
    // however many messages are built.
    static const bool cleanupRegistered = [] {
        qAddPostRoutine(releaseAllAtExit);
        return true;
    }();
    Q_UNUSED(cleanupRegistered);

    setObjectName(QStringLiteral("FrmFloatMsg"));
    setProperty(Dialogs::SelfClosingWindow, true);
    setFixedSize(Twips::toPixels(6390), Twips::toPixels(765));

    lblMsg = new QLabel(QStringLiteral("메시지"), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setGeometry(Twips::rect(105, 255, 6180, 285));
    lblMsg->setFont(QFont(QStringLiteral("굴림"), 12, QFont::Bold));
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setAlignment(Qt::AlignCenter);
    QPalette labelPalette = lblMsg->palette();
    labelPalette.setColor(QPalette::WindowText, TextColour);
    lblMsg->setPalette(labelPalette);
    // Clicks on the text count as clicks on the window.
    lblMsg->setAttribute(Qt::WA_TransparentForMouseEvents);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer1->stop();
    connect(Timer1, &QTimer::timeout, this, &FrmFloatMsg::Timer1_Timer);

    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // A newer message takes over as the loaded one; the older window stays on screen until it
    // unloads itself.
    g_loaded = this;
}

FrmFloatMsg::~FrmFloatMsg()
{
    Timer1->stop();
}

FrmFloatMsg* FrmFloatMsg::loaded()
{
    return g_loaded.data();
}

void FrmFloatMsg::InitForm(const QString& strMsg, std::int16_t lDelay)
{
    lblMsg->setText(strMsg);
    // A delay of zero or less leaves the timer off, so the message stays until it is closed and
    // ignores click and Enter; std::int16_t caps the delay at 32767 ms.
    if (lDelay > 0) {
        Timer1->setInterval(lDelay);
        Timer1->start();
    }
}

void FrmFloatMsg::unload()
{
    Timer1->stop();
    // Cleared only while it still names this window, because a newer message may already be the
    // loaded one.
    if (g_loaded == this)
        g_loaded = nullptr;
    hide();
    // Deferred deletion lets unload run from the timer's slot and from closeEvent without deleting
    // the object under its caller.
    deleteLater();
}

void FrmFloatMsg::Timer1_Timer()
{
    Timer1->stop();
    unload();
}

void FrmFloatMsg::closeIfTimed()
{
    // Only a timed message closes on click or Enter; Timer1_Timer stops the timer before it
    // unloads.
    if (Timer1->isActive())
        unload();
}

void FrmFloatMsg::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the window, so pressing and dragging off the window does not
    // close it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        closeIfTimed();
    event->accept();
}

void FrmFloatMsg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        closeIfTimed();
        event->accept();
        return;
    }
    // Not QDialog's handler: Esc must not close the message.
    QWidget::keyPressEvent(event);
}

void FrmFloatMsg::closeEvent(QCloseEvent* event)
{
    unload();
    event->accept();
}

void FrmFloatMsg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The window is one pixel wider and taller than its picture; that edge reads as a shadow.
    painter.fillRect(rect(), Shadow);
    painter.drawPixmap(0, 0, m_picture);
}

QPixmap FrmFloatMsg::backgroundPicture()
{
    const QSize size(425, 50);
    QPixmap picture(size);
    QPainter painter(&picture);

    QLinearGradient face(0, 0, 0, size.height());
    face.setColorAt(0.0, FaceTop);
    face.setColorAt(1.0, FaceBottom);
    painter.fillRect(picture.rect(), face);

    painter.setPen(Qt::white);
    // A white highlight just inside the top of the frame.
    painter.drawLine(1, 1, size.width() - 2, 1);

    QLinearGradient bar(0, 0, 0, size.height());
    bar.setColorAt(0.0, Accent.lighter(130));
    bar.setColorAt(1.0, Accent);
    // A five-pixel accent bar down the left edge, inside the frame.
    painter.fillRect(QRect(1, 1, 5, size.height() - 2), bar);

    // The frame is drawn last, so it lies over the ends of the bar and of the highlight.
    painter.setPen(Frame);
    painter.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    return picture;
}
