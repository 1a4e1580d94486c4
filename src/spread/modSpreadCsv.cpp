/*
 * Turns a grid into CSV text and saves it to a file. SpreadToCsv walks the columns and rows that
 * are not hidden; it moves the grid's Col and Row to read each hidden flag and puts them back at
 * the end. Each field goes through CsvField. SaveSpreadAsCsv asks for a path, confirms before
 * replacing an existing file, writes the text through WriteCsvFile and reports either outcome.
 */
#include "modSpreadCsv.h"

#include "modSpread60.h"
#include "forms/FileDialogs.h"
#include "SpreadGrid.h"
#include "os/WholeFile.h"
#include "forms/ErrorBox.h"
#include "forms/modFloatMsg.h"
#include "forms/modMsgBox.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace modSpreadCsv {
namespace {

const QString CRLF = QStringLiteral("\r\n");

} // namespace

// A field with none of the special characters comes back unchanged; a"b comes back as "a""b", with
// the inner quote doubled and the whole field wrapped in quotes.
QString CsvField(const QString& text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    bool quote = false;
    for (QChar c : text)
        quote = quote || special.contains(c);
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString SpreadToCsv(SpreadGrid& grid)
{
    // Col and Row choose what ColHidden and RowHidden read; the caller's choice comes back.
    const int oldCol = grid.Col();
    const int oldRow = grid.Row();
    std::vector<int> cols;
    // The loop starts at column 1, so column 0 never goes into the file, while row 0 is written
    // below as the header line.
    for (int col = 1; col <= grid.MaxCols(); ++col) {
        grid.SetCol(col);
        if (!grid.ColHidden())
            cols.push_back(col);
    }
    QString csv;
    const auto appendLine = [&](int row) {
        for (size_t i = 0; i < cols.size(); ++i) {
            if (i > 0)
                csv += QLatin1Char(',');
            const QString text = modSpread60::GetCellText(grid, cols[i], row);
            // A number cell is written as its raw text; any other cell goes through
            // SpreadGrid::spreadsheetText first.
            csv += CsvField(grid.isNumberCell(cols[i], row) ? text : SpreadGrid::spreadsheetText(text));
        }
        csv += CRLF;
    };
    appendLine(0);
    for (int row = 1; row <= grid.MaxRows(); ++row) {
        grid.SetRow(row);
        if (!grid.RowHidden())
            appendLine(row);
    }
    // This is the caller's position from before the loops, which moved Col and Row to read the
    // hidden flags.
    grid.SetCol(oldCol);
    grid.SetRow(oldRow);
    return csv;
}

bool WriteCsvFile(const QString& text, const QString& path, QString* error)
{
    return WholeFile::write(path, QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8(), error);
}

QString SuggestedPath(const QString& name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QString file = name;
    static const QString notInNames = QStringLiteral("\\/:*?\"<>|");
    // Each forbidden character and each control character below 0x20 becomes '_', so a:b?.csv
    // becomes a_b_.csv; only the name is changed, not the folder.
    for (QChar& c : file)
        if (notInNames.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    return QDir(folder).filePath(file);
}

bool SaveSpreadAsCsv(SpreadGrid& grid, const QString& suggested)
{
    const QString path = FileDialogs::GetSaveFileName(grid.window(), QStringLiteral("CSV로 저장"), suggested,
                                                      QStringLiteral("CSV 파일 (*.csv)"));
    // An empty path from the dialog returns false and writes nothing.
    if (path.isEmpty())
        return false;
    // Any answer other than Yes leaves the existing file alone and returns false.
    if (QFileInfo::exists(path) && modMsgBox::AskYesNo(QStringLiteral("[") + QFileInfo(path).fileName() +
                                                           QStringLiteral("] 파일이 이미 있습니다.") + CRLF +
                                                           QStringLiteral("바꾸시겠습니까?"),
                                                       QString(), false) != Dialogs::Answer::Yes)
        return false;
    QString reason;
    if (!WriteCsvFile(SpreadToCsv(grid), path, &reason)) {
        ReportProcError(75, QStringLiteral("Path/File access error: ") + path + QStringLiteral(": ") + reason,
                        QStringLiteral("SaveSpreadAsCsv"), QStringLiteral("modSpreadCsv"));
        return false;
    }
    modFloatMsg::ShowFloatMsg(QStringLiteral("저장 하였습니다."), 500, modFloatMsg::Modeless);
    return true;
}

} // namespace modSpreadCsv
