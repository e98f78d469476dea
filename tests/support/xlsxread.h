#pragma once

// Reads an Excel file back with an independent reader (openpyxl, through
// tests/files/xlsxdump.py) so that tests check what a spreadsheet program sees, not our bytes.

#include "testpaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

inline QJsonObject readXlsx(const QString &fileName)
{
    QProcess p;
    p.start(QString::fromUtf8(VELMARO_PYTHON), {QString::fromUtf8(VELMARO_XLSX_DUMP), fileName});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

// The rows of a sheet; each cell is {v: value, t: "text"|"number"|"date"|"empty", f: number
// format, i: indent}.
inline QJsonArray xlsxRows(const QJsonObject &book, const QString &sheet)
{
    return book[sheet].toObject()[u"rows"].toArray();
}

inline QJsonObject xlsxCell(const QJsonObject &book, const QString &sheet, int row, int col)
{
    return xlsxRows(book, sheet)[row].toArray()[col].toObject();
}
