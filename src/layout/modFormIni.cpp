#include "modFormIni.h"

#include "FormWindow.h"
#include "os/ProfileIni.h"
#include "os/ProgramFolder.h"
#include "os/UserFolders.h"
#include "spread/SpreadGrid.h"
#include "forms/Twips.h"
#include "forms/ErrorBox.h"
#include "util/IsNumeric.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <optional>

namespace modFormIni {
namespace {

const QString Position = QStringLiteral("FormPosition");
constexpr int ValueBuffer = 10; // so at most nine characters of a value are seen

QString formIniFolder()
{
    return ProgramFolder::join(UserFolders::path(UserFolders::Kind::State), QStringLiteral("FormIni"));
}

// A missing folder that cannot be made (no write permission, a file in its
// way) means the layout is not kept this time; it never stops the window.
bool ensureFormIniFolder()
{
    const QString folder = formIniFolder();
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return true;
    qWarning("Cannot create the layout folder %s", qPrintable(QDir::toNativeSeparators(folder)));
    return false;
}

// Numeric values only; anything else reads as missing.
std::optional<double> readNumber(const QString& section, const QString& key, const QString& path)
{
    return NumericValue(GetPrivateProfileString(section, key, QString(), ValueBuffer, path));
}

QString gridName(const SpreadGrid& grid, int index)
{
    return index >= 0 ? grid.Name() + QLatin1Char('_') + QString::number(index) : grid.Name();
}

// VB's text of a Single: up to seven significant digits.
QString singleText(double value)
{
    return QString::number(double(float(value)), 'g', 7);
}

// A window restored where no screen shows it (a layout from a monitor unplugged since, a
// number out of all reason) is centred on the primary screen with the size it has; a
// window must show at least a corner this big somewhere to count as reachable.
constexpr int ReachableCorner = 48;

void keepReachable(QWidget& form)
{
    const QRect bounds = Twips::rect(FormWindow::Left(form), FormWindow::Top(form), FormWindow::Width(form),
                                     FormWindow::Height(form));
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(bounds);
        if (shown.width() >= std::min(ReachableCorner, bounds.width()) &&
            shown.height() >= std::min(ReachableCorner, bounds.height()))
            return;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    const QRect area = primary->availableGeometry();
    FormWindow::SetLeft(form,
                        Twips::fromPixels(std::max(area.left(), area.center().x() - bounds.width() / 2)));
    FormWindow::SetTop(form,
                       Twips::fromPixels(std::max(area.top(), area.center().y() - bounds.height() / 2)));
}

// Runs one step; a refused value (error 380) skips just that step.
template <typename Step> void skipRefused(Step&& step)
{
    try {
        step();
    } catch (const ControlError& e) {
        if (e.number != ControlError::invalidPropertyValue().number)
            throw;
    }
}

void LoadSpreadIni(SpreadGrid& grid, const QString& path, int index)
{
    const QString name = gridName(grid, index);
    const QString widths = name + QStringLiteral("_ColsWidth");
    for (int col = 1; col <= grid.MaxCols(); ++col)
        if (const auto width = readNumber(widths, QString::number(col), path))
            grid.SetColWidth(col, *width);

    const QString general = name + QStringLiteral("_General");
    if (const auto size = readNumber(general, QStringLiteral("FontSize"), path); size && *size > 0) {
        grid.SetCol(-1);
        grid.SetRow(-1);
        grid.SetFontSize(*size);
        grid.SetRow(0);
        grid.SetFontSize(*size);
    }
    if (const auto height = readNumber(general, QStringLiteral("RowHeight"), path); height && *height > 0) {
        grid.SetRowHeight(-1, *height);
        grid.SetRowHeight(0, *height + 2); // the header row is two units taller
    }
}

bool isGridTypeName(const QString& typeName)
{
    const QString upper = typeName.toUpper();
    return upper == QLatin1String("FPSPREAD") || upper == QLatin1String("VASPREAD");
}

} // namespace

QString FormIniPath(const QWidget& form, const QString& Suffix)
{
    return ProgramFolder::join(formIniFolder(), form.objectName() + Suffix + QStringLiteral(".ini"));
}

void LoadFormIni(QWidget& form, bool PosOnly, const QString& Suffix)
{
    const QString path = FormIniPath(form, Suffix);
    if (!QFileInfo::exists(path))
        return;
    try {
        skipRefused([&] {
            if (const auto left = readNumber(Position, QStringLiteral("Left"), path); left && *left > 0)
                FormWindow::SetLeft(form, *left);
        });
        skipRefused([&] {
            if (const auto top = readNumber(Position, QStringLiteral("Top"), path); top && *top > 0)
                FormWindow::SetTop(form, *top);
        });
        if (!PosOnly) {
            // Any size the window takes is applied; one below its minimum springs back to it.
            skipRefused([&] {
                if (const auto width = readNumber(Position, QStringLiteral("Width"), path))
                    FormWindow::SetWidth(form, *width);
            });
            skipRefused([&] {
                if (const auto height = readNumber(Position, QStringLiteral("Height"), path))
                    FormWindow::SetHeight(form, *height);
            });
            skipRefused([&] {
                const auto state = readNumber(Position, QStringLiteral("WindowState"), path);
                if (!state || *state != FormWindow::Maximized || *state == FormWindow::WindowState(form))
                    return;
                if (FormWindow::IsMdiChild(form) && FormWindow::MdiChildCount(form) > 1)
                    return;
                FormWindow::SetWindowState(form, FormWindow::Maximized);
            });
        }
        skipRefused([&] { keepReachable(form); });
        for (SpreadGrid* grid : form.findChildren<SpreadGrid*>()) {
            if (!isGridTypeName(grid->TypeName()))
                continue;
            // A refused value abandons the rest of this grid only.
            skipRefused([&] { LoadSpreadIni(*grid, path, IsControlArray(*grid) ? grid->Index() : -1); });
        }
    } catch (const ControlError& e) {
        ShowPlainBox(ProcErrorText(e.number, e.description, QStringLiteral("LoadFormIni"),
                                   QStringLiteral("modFormIni")) +
                     QStringLiteral("\r\n") + QDir::toNativeSeparators(path));
    }
}

void SaveFormIni(QWidget& form, const QString& Suffix)
{
    if (!form.isVisible() || FormWindow::WindowState(form) == FormWindow::Minimized)
        return;
    if (!ensureFormIniFolder())
        return;
    const QString path = FormIniPath(form, Suffix);
    const int state = FormWindow::WindowState(form);
    WritePrivateProfileString(Position, QStringLiteral("WindowState"), QString::number(state), path);
    if (state == FormWindow::Maximized)
        return; // the normal placement stays for the next start to maximise over
    WritePrivateProfileString(Position, QStringLiteral("Left"), singleText(FormWindow::Left(form)), path);
    WritePrivateProfileString(Position, QStringLiteral("Top"), singleText(FormWindow::Top(form)), path);
    WritePrivateProfileString(Position, QStringLiteral("Width"), singleText(FormWindow::Width(form)), path);
    WritePrivateProfileString(Position, QStringLiteral("Height"), singleText(FormWindow::Height(form)), path);
}

void SaveSpreadColWidth(QWidget& form, const SpreadGrid& grid, int col, const QString& Suffix, int index)
{
    if (!grid.Visible())
        return;
    if (!ensureFormIniFolder())
        return;
    WritePrivateProfileString(gridName(grid, index) + QStringLiteral("_ColsWidth"), QString::number(col),
                              QString::number(grid.ColWidth(col), 'g', 15), FormIniPath(form, Suffix));
}

bool IsControlArray(const SpreadGrid& control)
{
    try {
        control.Index();
        return true;
    } catch (const ControlError&) {
        return false;
    }
}

} // namespace modFormIni
