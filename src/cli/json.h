#pragma once

#include <QByteArray>
#include <QString>

// A small streaming JSON writer: keys in the order written, doubles in their shortest form
// that reads back to the same value, 64-bit integers exact.
class JsonWriter
{
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(const char *name);
    void value(const QString &text);
    void value(double number);
    void value(qint64 number);
    void value(qint32 number) { value(qint64(number)); }
    void value(bool flag);
    void nullValue();

    const QByteArray &bytes() const { return m_out; }

private:
    void separate();

    QByteArray m_out;
    bool m_needComma = false;
};
