#include "ResponsiveWait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <thread>

namespace {

int g_depth = 0;

QString& caption()
{
    static QString text;
    return text;
}

// Holds back the windows' close while a call runs: the code that waits for the call still
// uses them. The call is asked to stop, and the windows close once it has returned.
class CloseHold : public QObject
{
  public:
    CloseHold(const QObject* exempt, std::function<void()> stop) : m_exempt(exempt), m_stop(std::move(stop))
    {
        qApp->installEventFilter(this);
    }
    ~CloseHold() override
    {
        qApp->removeEventFilter(this);
        for (const QPointer<QWidget>& w : m_held)
            if (w)
                QTimer::singleShot(0, w, [w] { w->close(); });
    }
    void setExempt(const QObject* exempt) { m_exempt = exempt; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close || watched == m_exempt || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        if (!m_held.contains(widget))
            m_held.append(widget);
        m_stop();
        event->ignore();
        return true;
    }

  private:
    const QObject* m_exempt;
    std::function<void()> m_stop;
    QList<QPointer<QWidget>> m_held;
};

} // namespace

WaitWindow::WaitWindow(std::function<void()> cancel)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      m_text(new QLabel(QStringLiteral("데이터베이스 서버의 응답을 기다리고 있습니다..."), this)),
      m_cancel(new QPushButton(QStringLiteral("취소"), this)), m_onCancel(std::move(cancel))
{
    setObjectName(QStringLiteral("frmWait"));
    m_text->setObjectName(QStringLiteral("lblWait"));
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    setWindowTitle(caption());
    setWindowModality(Qt::ApplicationModal);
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
    // Closed only by the end of the call; a close asked for is a cancel.
    event->ignore();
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
    std::unique_ptr<WaitWindow> wait;
    const auto waitWindow = [&]() -> WaitWindow& {
        if (!wait)
            wait = std::make_unique<WaitWindow>(cancel);
        return *wait;
    };
    {
        CloseHold hold(nullptr, [&] { waitWindow().cancel(); });
        std::thread worker([&] {
            call();
            done = true;
            QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
        // First without the operator's input: most calls end before anything is shown.
        QTimer showAfter;
        showAfter.setSingleShot(true);
        QObject::connect(&showAfter, &QTimer::timeout, &loop, &QEventLoop::quit);
        showAfter.start(ShowAfterMs);
        if (!done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!done) {
            WaitWindow& w = waitWindow();
            hold.setExempt(&w);
            w.show();
            w.raise();
            w.activateWindow();
            while (!done)
                loop.exec();
            w.hide();
        }
        worker.join();
    }
    --g_depth;
    return wait && wait->cancelled();
}

bool busy()
{
    return g_depth > 0;
}

void setCaption(const QString& text)
{
    caption() = text;
}

} // namespace ResponsiveWait
