/*
 * Gets a save file name either from an installed source or from a Qt save dialog with Korean
 * labels and no overwrite question. An empty string always means cancelled.
 */
#include "FileDialogs.h"

#include <QFileDialog>

namespace FileDialogs {
namespace {
SaveNameSource g_source;
}

void setSaveNameSource(SaveNameSource source)
{
    g_source = std::move(source);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                        const QString& filter)
{
    // An installed source answers in place of the dialog, and the parent widget is then not used.
    if (g_source)
        return g_source(caption, suggested, filter);
    QFileDialog dialog(parent, caption, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("위치:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("파일 이름:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("파일 형식:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("저장(&S)"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("취소"));
    // Whether to replace an existing file is the caller's question, asked through the dialogs port.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A rejected dialog and an accepted one with no selection both give an empty name; otherwise
    // the first selected path is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace FileDialogs
