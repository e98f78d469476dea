#pragma once

#include <QByteArray>

#include <cstring>

// An append-only byte buffer for the writers' hot paths: QByteArray::append checks for
// sharing on every call, which costs more than the bytes themselves for small pieces.
class ByteSink
{
public:
    explicit ByteSink(qsizetype reserve = 4096)
        : m_buf(reserve > 0 ? reserve : 64, Qt::Uninitialized)
        , m_data(m_buf.data())
    {
    }

    char *grow(qsizetype n)
    {
        if (m_len + n > m_buf.size()) {
            m_buf.resize(std::max(m_buf.size() * 2, m_len + n));
            m_data = m_buf.data();
        }
        char *at = m_data + m_len;
        m_len += n;
        return at;
    }
    void put(char c) { *grow(1) = c; }
    void put(const char *bytes, qsizetype n) { std::memcpy(grow(n), bytes, size_t(n)); }
    void put(const QByteArray &bytes) { put(bytes.constData(), bytes.size()); }
    template<size_t N>
    void putLiteral(const char (&text)[N])
    {
        put(text, qsizetype(N - 1));
    }
    // Gives back unused bytes of the last grow().
    void shrinkBy(qsizetype n) { m_len -= n; }
    qsizetype size() const { return m_len; }
    const char *data() const { return m_data; }
    // Empties the sink and keeps its memory for the next bytes.
    void clear() { m_len = 0; }

    QByteArray take()
    {
        m_buf.resize(m_len);
        m_data = nullptr;
        m_len = 0;
        return std::move(m_buf);
    }

private:
    QByteArray m_buf;
    char *m_data;
    qsizetype m_len = 0;
};
