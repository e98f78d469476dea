/*
 * Builds JSON text directly into m_out. m_needComma is set after every complete value and closing
 * bracket, and separate adds a comma before the next item and then clears the flag. key also calls
 * separate, so the value that follows a key gets no comma. Nesting and key-value order are not
 * checked, so callers must balance their begin and end calls.
 */
#include "cli/json.h"

#include <charconv>
#include <cmath>

void JsonWriter::separate()
{
    if (m_needComma)
        m_out.append(',');
    m_needComma = false;
}

void JsonWriter::beginObject()
{
    separate();
    m_out.append('{');
}

void JsonWriter::endObject()
{
    m_out.append('}');
    m_needComma = true;
}

void JsonWriter::beginArray()
{
    separate();
    m_out.append('[');
}

void JsonWriter::endArray()
{
    m_out.append(']');
    m_needComma = true;
}

// The name is copied as it stands, without escaping; the callers pass fixed literals.
void JsonWriter::key(const char *name)
{
    separate();
    m_out.append('"');
    m_out.append(name);
    m_out.append("\":", 2);
}

void JsonWriter::value(const QString &text)
{
    separate();
    m_out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            m_out.append('\\');
            m_out.append(c);
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            m_out.append(buf);
        } else {
            m_out.append(c);
        }
    }
    m_out.append('"');
    m_needComma = true;
}

void JsonWriter::value(double number)
{
    separate();
    if (!std::isfinite(number)) {
        m_out.append("null"); // JSON has no infinity or NaN
    } else {
        char buf[32];
        auto res = std::to_chars(buf, buf + sizeof buf, number);
        m_out.append(buf, res.ptr - buf);
    }
    m_needComma = true;
}

void JsonWriter::value(qint64 number)
{
    separate();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, number);
    m_out.append(buf, res.ptr - buf);
    m_needComma = true;
}

void JsonWriter::value(bool flag)
{
    separate();
    m_out.append(flag ? "true" : "false");
    m_needComma = true;
}

void JsonWriter::nullValue()
{
    separate();
    m_out.append("null");
    m_needComma = true;
}
