/*
 * Reads and sets a window's outer placement in twips and its state, acting on the QMdiSubWindow
 * around an MDI child and on the form otherwise. Each value is converted and checked before any
 * widget call. An outer size set on a top-level window that has no frame yet is applied to the
 * client at once and also recorded in a PendingOuterSize child object. That object's event filter
 * waits until the window is visible with a frame, then takes the frame off the recorded size and
 * frees itself. FrameMargins and OuterSizePending report on that frame and that wait.
 */
#include "FormWindow.h"

#include "spread/SpreadGrid.h"
#include "forms/Twips.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <climits>
#include <cmath>

namespace FormWindow {
namespace {

// The widget that carries the frame: an MDI child's sub-window, else the form.
QWidget& frameOf(QWidget& form)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form.parentWidget()))
        return *sub;
    return form;
}

const QWidget& frameOf(const QWidget& form)
{
    return frameOf(const_cast<QWidget&>(form));
}

int coordinate(double twips)
{
    // Checked after rounding, so a value is refused only when its nearest pixel does not fit an
    // int; the overflow is thrown before any widget call.
    const double pixels = std::round(twips / Twips::PerPixel);
    if (!std::isfinite(pixels) || pixels > INT_MAX || pixels < INT_MIN)
        throw ControlError::overflow();
    return int(pixels);
}

int extent(double twips)
{
    const int pixels = coordinate(twips);
    // The sign is tested on the twips, so a negative width that rounds to 0 pixels is still
    // refused.
    if (twips < 0 || pixels > QWIDGETSIZE_MAX)
        throw ControlError::invalidPropertyValue();
    return pixels;
}

// A window that has not been shown has no frame yet, so the outer size it is
// given cannot be split into frame and client. The size is applied to the
// client for now and put right once the window system has added the frame;
// otherwise a window restored before it shows would grow by its frame at
// every start.
class PendingOuterSize : public QObject
{
public:
    static PendingOuterSize& of(QWidget& frame)
    {
        // SetWidth and SetHeight share one waiting object, so a width and a height given before
        // the show are applied together.
        if (PendingOuterSize* pending = waiting(frame))
            return *pending;
        // Parented to the frame, so it is freed with the window even if the window never shows.
        auto* pending = new PendingOuterSize(frame);
        frame.installEventFilter(pending);
        return *pending;
    }

    // The size still waiting for the frame, if any; one already applied is
    // released only later and no longer counts.
    static PendingOuterSize* waiting(const QWidget& frame)
    {
        for (QObject* child : frame.children()) {
            // An object that has already applied its size only waits for deleteLater; skipping it
            // lets a later size start a fresh wait.
            if (auto* pending = dynamic_cast<PendingOuterSize*>(child); pending && !pending->m_applied)
                return pending;
        }
        return nullptr;
    }

    // -1 means that side was not given; that side then keeps the client size it has when the frame
    // appears.
    int width = -1;
    int height = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Move && event->type() != QEvent::Resize)
            return false;
        auto* frame = static_cast<QWidget*>(watched);
        const QSize border = frame->frameGeometry().size() - frame->size();
        // With no border yet, or while the window is hidden, the filter keeps waiting for a later
        // Show, Move or Resize.
        if (border.isNull() || !frame->isVisible())
            return false;
        // The filter is removed and the object marked applied before the resize, so the Resize
        // event the resize causes does not apply the size a second time.
        frame->removeEventFilter(this);
        m_applied = true;
        // For example, with 800 recorded and a 16-pixel side border the client gets 784; the clamp
        // keeps a border wider than the size from giving a negative width.
        const int w = width >= 0 ? std::max(0, width - border.width()) : frame->width();
        const int h = height >= 0 ? std::max(0, height - border.height()) : frame->height();
        // Deleted later, not now, because the object is still running its own event filter.
        deleteLater();
        frame->resize(w, h);
        // Returning false lets the event still reach the window as usual.
        return false;
    }

private:
    explicit PendingOuterSize(QWidget& frame) : QObject(&frame) { setObjectName(QStringLiteral("PendingOuterSize")); }

    bool m_applied = false;
};

bool hasFrameYet(const QWidget& frame)
{
    return frame.isVisible() && frame.frameGeometry().size() != frame.size();
}

} // namespace

double Left(const QWidget& form)
{
    return Twips::fromPixels(frameOf(form).frameGeometry().x());
}

double Top(const QWidget& form)
{
    return Twips::fromPixels(frameOf(form).frameGeometry().y());
}

double Width(const QWidget& form)
{
    return Twips::fromPixels(frameOf(form).frameGeometry().width());
}

double Height(const QWidget& form)
{
    return Twips::fromPixels(frameOf(form).frameGeometry().height());
}

void SetLeft(QWidget& form, double twips)
{
    QWidget& frame = frameOf(form);
    frame.move(coordinate(twips), frame.pos().y());
}

void SetTop(QWidget& form, double twips)
{
    QWidget& frame = frameOf(form);
    frame.move(frame.pos().x(), coordinate(twips));
}

void SetWidth(QWidget& form, double twips)
{
    QWidget& frame = frameOf(form);
    const int outer = extent(twips);
    // Only a top-level window without a frame is recorded. The resize below still runs now with a
    // border of 0, so the whole outer width goes to the client until the frame arrives.
    if (!hasFrameYet(frame) && frame.isWindow())
        PendingOuterSize::of(frame).width = outer;
    const int border = frame.frameGeometry().width() - frame.width();
    frame.resize(std::max(0, outer - border), frame.height());
}

void SetHeight(QWidget& form, double twips)
{
    QWidget& frame = frameOf(form);
    const int outer = extent(twips);
    if (!hasFrameYet(frame) && frame.isWindow())
        PendingOuterSize::of(frame).height = outer;
    const int border = frame.frameGeometry().height() - frame.height();
    frame.resize(frame.width(), std::max(0, outer - border));
}

QMargins FrameMargins(const QWidget& form)
{
    const QWidget& frame = frameOf(form);
    const QRect outer = frame.frameGeometry();
    const QRect inner = frame.geometry();
    // QRect's right and bottom both count the last pixel, so subtracting them gives the right and
    // bottom frame widths directly.
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

bool OuterSizePending(const QWidget& form)
{
    return PendingOuterSize::waiting(frameOf(form)) != nullptr;
}

int WindowState(const QWidget& form)
{
    const Qt::WindowStates state = frameOf(form).windowState();
    if (state & Qt::WindowMinimized)
        return Minimized;
    if (state & Qt::WindowMaximized)
        return Maximized;
    return Normal;
}

void SetWindowState(QWidget& form, int state)
{
    if (state < Normal || state > Maximized)
        throw ControlError::invalidPropertyValue();
    QWidget& frame = frameOf(form);
    // Only the minimized and maximized bits are replaced; other state flags are kept.
    Qt::WindowStates flags = frame.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == Minimized)
        flags |= Qt::WindowMinimized;
    else if (state == Maximized)
        flags |= Qt::WindowMaximized;
    frame.setWindowState(flags);
}

bool IsMdiChild(const QWidget& form)
{
    return qobject_cast<const QMdiSubWindow*>(form.parentWidget()) != nullptr;
}

int MdiChildCount(const QWidget& form)
{
    const auto* sub = qobject_cast<const QMdiSubWindow*>(form.parentWidget());
    // Counts every sub-window of the area, this one included; 0 without a sub-window or an area.
    return sub && sub->mdiArea() ? int(sub->mdiArea()->subWindowList().size()) : 0;
}

} // namespace FormWindow
