#pragma once

#include <QString>

#include <exception>

// A failure with a German text for the user. Readers and writers throw it; actions catch it
// at their edge and show the text.
class VelmaroError : public std::exception
{
public:
    explicit VelmaroError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
