/*
 * Reads and sets a window's outer position and size in twips, and its window state. For an MDI
 * child it acts on the QMdiSubWindow around the form, and on the form itself otherwise. The
 * getters convert the frame geometry from pixels. The setters turn twips into whole pixels through
 * coordinate and extent, which throw ControlError before any widget call, so a refused value
 * leaves the window unchanged.
 */
#include "FormWindow.h"

#include "platform/SpreadGrid.h"
#include "platform/Twips.h"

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
    // Reuses the non-const lookup and hands the result back only as const.
    return frameOf(const_cast<QWidget&>(form));
}

int coordinate(double twips)
{
    // Checked after rounding, so a value is refused only when its nearest pixel does not fit an
    // int; NaN and infinity are refused as overflow too.
    const double pixels = std::round(twips / Twips::PerPixel);
    if (!std::isfinite(pixels) || pixels > INT_MAX || pixels < INT_MIN)
        throw ControlError::overflow();
    return int(pixels);
}

int extent(double twips)
{
    const int pixels = coordinate(twips);
    // The sign is tested on the twips, not on the pixels, so a negative value that rounds to 0
    // pixels is still refused.
    if (twips < 0 || pixels > QWIDGETSIZE_MAX)
        throw ControlError::invalidPropertyValue();
    return pixels;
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
    // The frame's border is taken off so the given value is the outer width. For example, an
    // 816-pixel frame round an 800-pixel client has a border of 16, so asking for 800 gives a
    // client of 784.
    const int border = frame.frameGeometry().width() - frame.width();
    frame.resize(std::max(0, extent(twips) - border), frame.height());
}

void SetHeight(QWidget& form, double twips)
{
    QWidget& frame = frameOf(form);
    const int border = frame.frameGeometry().height() - frame.height();
    frame.resize(frame.width(), std::max(0, extent(twips) - border));
}

int WindowState(const QWidget& form)
{
    const Qt::WindowStates state = frameOf(form).windowState();
    // Minimized is tested first, so a window carrying both flags reports Minimized.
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
    // Counts every sub-window of the area, this one included. The result is 0 when the form is no
    // MDI child or its sub-window has no area.
    return sub && sub->mdiArea() ? int(sub->mdiArea()->subWindowList().size()) : 0;
}

} // namespace FormWindow
