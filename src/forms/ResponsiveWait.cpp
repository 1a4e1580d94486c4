#include "ResponsiveWait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

namespace {

const char* const HoldsCloses = "acctHoldsCloses";

// Calls under way, and operations that live.
int g_depth = 0;
int g_operations = 0;
// How long the calls of the operation under way have waited so far. A run of short waits (the
// tries of a reconnect, the pauses between them) is one wait to the operator: once they add up
// to ShowAfterMs the wait window shows, and it comes back at once for the operation's next calls.
qint64 g_operationWaitedMs = 0;
// Calls shorter than this never show the window, even so.
constexpr int ShortestShownMs = 100;
// Asks the call under way to stop, as the wait window's button does.
std::function<void()> g_cancelCall;

QString& caption()
{
    static QString text;
    return text;
}

bool workUnderWay()
{
    return g_depth > 0 || g_operations > 0;
}

// Holds back the closes of the windows that asked for it while a call or its work is under
// way, and carries them out once the main loop is back: the code that waits for the call
// still uses the windows and their connections. A close from the window manager during a
// call is the operator's cancel; one the program made itself is not.
class CloseHold : public QObject
{
  public:
    static CloseHold& instance()
    {
        static CloseHold* hold = new CloseHold(qApp);
        return *hold;
    }
    int held() const { return static_cast<int>(m_held.size()); }
    // The work is over: the closes held are carried out from the main loop.
    void workEnded()
    {
        if (!m_held.isEmpty())
            m_retry.start();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close || !watched->isWidgetType() || !watched->property(HoldsCloses).toBool())
            return false;
        if (!workUnderWay())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!m_held.contains(widget))
            m_held.append(widget);
        if (event->spontaneous() && g_depth > 0 && g_cancelCall)
            g_cancelCall();
        event->ignore();
        m_retry.start();
        return true;
    }

  private:
    explicit CloseHold(QObject* parent) : QObject(parent)
    {
        m_retry.setInterval(20);
        connect(&m_retry, &QTimer::timeout, this, &CloseHold::closeHeld);
        qApp->installEventFilter(this);
    }

    void closeHeld()
    {
        if (workUnderWay())
            return;
        m_retry.stop();
        const QList<QPointer<QWidget>> held = std::exchange(m_held, {});
        for (const QPointer<QWidget>& w : held)
            if (w)
                w->close();
    }

    QList<QPointer<QWidget>> m_held;
    QTimer m_retry;
};

// While the wait window is up, the other windows take no input, as under a modal window;
// Esc anywhere asks the call to stop. The windows are not blocked the modal way, which
// would drop the window manager's close of them unseen.
class InputBlock : public QObject
{
  public:
    explicit InputBlock(std::function<QWidget*()> waitWindow) : m_waitWindow(std::move(waitWindow))
    {
        qApp->installEventFilter(this);
    }
    ~InputBlock() override { qApp->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!isInput(event->type()) || !watched->isWidgetType())
            return false;
        QWidget* wait = m_waitWindow();
        if (wait && static_cast<QWidget*>(watched)->window() == wait)
            return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && wait &&
            g_cancelCall)
            g_cancelCall();
        // An accepted override keeps a shortcut from firing; the key itself is then dropped here.
        event->setAccepted(event->type() == QEvent::ShortcutOverride);
        return true;
    }

  private:
    static bool isInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }

    std::function<QWidget*()> m_waitWindow;
};

// The window the wait window stays above: the active one of those that hold their closes
// (they cannot go away while the call runs).
QWidget* waitParent()
{
    QWidget* active = QApplication::activeWindow();
    return active && active->property(HoldsCloses).toBool() ? active : nullptr;
}

} // namespace

WaitWindow::WaitWindow(QWidget* parent, std::function<void()> cancel)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      m_text(new QLabel(QStringLiteral("데이터베이스 서버의 응답을 기다리고 있습니다..."), this)),
      m_cancel(new QPushButton(QStringLiteral("취소"), this)), m_onCancel(std::move(cancel))
{
    setObjectName(QStringLiteral("frmWait"));
    m_text->setObjectName(QStringLiteral("lblWait"));
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    setWindowTitle(caption());
    connect(m_cancel, &QPushButton::clicked, this, &WaitWindow::cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    setMinimumWidth(320);
}

void WaitWindow::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_cancel->setEnabled(false);
    m_text->setText(QStringLiteral("작업을 취소하고 있습니다..."));
    if (m_onCancel)
        m_onCancel();
}

void WaitWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc cancels; Enter, which closes a dialog, does nothing here.
    if (event->key() == Qt::Key_Escape)
        cancel();
    else if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        QDialog::keyPressEvent(event);
}

void WaitWindow::closeEvent(QCloseEvent* event)
{
    // Closed only by the end of the call; the operator's close is a cancel.
    event->ignore();
    if (event->spontaneous())
        cancel();
}

namespace ResponsiveWait {

bool run(const std::function<void()>& call, const std::function<void()>& cancel)
{
    // Without windows (a program of the console) there is nothing to keep going.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        call();
        return false;
    }
    ++g_depth;
    std::atomic<bool> done{false};
    QEventLoop loop;
    // Made only for a call that takes long, or is stopped before.
    QPointer<WaitWindow> wait;
    const auto waitWindow = [&]() -> WaitWindow& {
        if (!wait)
            wait = new WaitWindow(waitParent(), cancel);
        return *wait;
    };
    const std::function<void()> outerCancel = std::exchange(g_cancelCall, [&] { waitWindow().cancel(); });
    {
        InputBlock block([&]() -> QWidget* { return wait && wait->isVisible() ? wait.data() : nullptr; });
        std::thread worker([&] {
            call();
            done = true;
            QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
        // First without the operator's input: most calls end before anything is shown.
        QTimer showAfter;
        showAfter.setSingleShot(true);
        QObject::connect(&showAfter, &QTimer::timeout, &loop, &QEventLoop::quit);
        const qint64 alreadyWaited = g_operations > 0 ? g_operationWaitedMs : 0;
        showAfter.start(static_cast<int>(std::max<qint64>(ShortestShownMs, ShowAfterMs - alreadyWaited)));
        QElapsedTimer waited;
        waited.start();
        if (!done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!done) {
            WaitWindow& w = waitWindow();
            w.show();
            w.raise();
            w.activateWindow();
            while (!done)
                loop.exec();
            w.hide();
        }
        worker.join();
        if (g_operations > 0)
            g_operationWaitedMs += waited.elapsed();
    }
    g_cancelCall = outerCancel;
    const bool cancelled = wait && wait->cancelled();
    delete wait.data();
    if (--g_depth == 0 && g_operations == 0)
        CloseHold::instance().workEnded();
    return cancelled;
}

bool busy()
{
    return g_depth > 0;
}

void setCaption(const QString& text)
{
    caption() = text;
}

void holdClosesOf(QWidget* window)
{
    CloseHold::instance();
    window->setProperty(HoldsCloses, true);
}

int heldCloses()
{
    return qApp ? CloseHold::instance().held() : 0;
}

Operation::Operation()
{
    ++g_operations;
}

Operation::~Operation()
{
    if (--g_operations > 0)
        return;
    g_operationWaitedMs = 0;
    if (g_depth == 0 && qApp)
        CloseHold::instance().workEnded();
}

} // namespace ResponsiveWait
