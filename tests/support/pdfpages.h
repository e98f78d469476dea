#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

// Pages of a PDF file as Qt writes it: one "/Type /Page" object each ("/Pages" not counted).
inline int pdfPageCount(const QByteArray &pdf)
{
    static const QRegularExpression page(u"/Type\\s*/Page(?![a-zA-Z])"_qs);
    int count = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
        ++count;
    return count;
}
