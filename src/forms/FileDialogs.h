#pragma once
// The file name a save dialog returns. Production shows the platform's save
// dialog with Korean labels; tests install a source that answers instead. The
// dialog does not ask about replacing an existing file: the caller does.

#include <QString>
#include <functional>

class QWidget;

namespace FileDialogs {

// caption, suggested path, filter ("CSV 파일 (*.csv)"); an empty answer means cancelled.
using SaveNameSource =
    std::function<QString(const QString& caption, const QString& suggested, const QString& filter)>;

// Replaces the dialog; an empty function brings it back.
void setSaveNameSource(SaveNameSource source);

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                        const QString& filter);

} // namespace FileDialogs
