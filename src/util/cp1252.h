#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252, the single-byte code page of the files the program reads and writes.
// The five bytes that code page leaves undefined map to the C1 control of the same value,
// as the system conversion does, so every byte survives a round trip.
QString fromCp1252(const char *data, qsizetype size);
inline QString fromCp1252(const QByteArray &bytes)
{
    return fromCp1252(bytes.constData(), bytes.size());
}

class ByteSink;

// Appends `text` as Windows-1252; a character the code page lacks becomes "?".
void appendCp1252(ByteSink &out, const QString &text);
QByteArray toCp1252(const QString &text);
