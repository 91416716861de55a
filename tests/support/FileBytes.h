#pragma once

// A file's bytes as a test puts them on disk and reads them back.

#include "platform/files/Workbook.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace fin::test {

// The file's bytes, or "(no file)" when there is none or it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

// Writes bytes as the whole file; false when that failed.
inline bool putBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The bytes of a whole workbook holding one sheet: what a write standing for
// an export puts into its file, which is read back before it takes its name.
inline QByteArray wholeWorkbookBytes()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("whole.xlsx"));
    Sheet sheet(QStringLiteral("清单"));
    sheet.setText(0, 0, QStringLiteral("收据"));
    saveSheetToWorkbook(path, sheet);
    return fileBytes(path);
}

} // namespace fin::test
