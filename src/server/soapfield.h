#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

// One element of a service record in its three states: left out, sent as xsi:nil, or a value.
// Callers that only care whether a value is there ask hasValue(); absent and nil differ only
// on the wire.
template<typename T>
class SoapField
{
public:
    enum class State { Absent, Nil, Value };

    SoapField() = default;
    SoapField(T value) // implicit on purpose: assigning a value sets the field
        : m_state(State::Value)
        , m_value(std::move(value))
    {
    }
    static SoapField nil()
    {
        SoapField f;
        f.m_state = State::Nil;
        return f;
    }

    State state() const { return m_state; }
    bool isAbsent() const { return m_state == State::Absent; }
    bool isNil() const { return m_state == State::Nil; }
    bool hasValue() const { return m_state == State::Value; }
    // Only meaningful with hasValue(); otherwise a default-constructed T.
    const T &value() const { return m_value; }
    T &value() { return m_value; }
    T valueOr(T fallback) const { return hasValue() ? m_value : std::move(fallback); }

    friend bool operator==(const SoapField &a, const SoapField &b)
    {
        return a.m_state == b.m_state && (a.m_state != State::Value || a.m_value == b.m_value);
    }

private:
    State m_state = State::Absent;
    T m_value{};
};

// xsd:decimal kept as the text the server sent (surrounding blanks removed), so no digit is
// lost or rounded on the way to the display.
struct SoapDecimal
{
    QString text;
    friend bool operator==(const SoapDecimal &, const SoapDecimal &) = default;
};

// xsd:dateTime: the moment with the offset it was sent with (none counts as UTC), to the
// millisecond, plus the exact text, which keeps finer fractions that QDateTime cannot hold.
class SoapDateTime
{
public:
    SoapDateTime() = default;
    // From a moment; the text gets milliseconds and "Z" for UTC, else the offset.
    explicit SoapDateTime(const QDateTime &moment);
    // Null for anything that is not an xsd:dateTime lexical value.
    static std::optional<SoapDateTime> parse(QStringView text);

    const QDateTime &moment() const { return m_moment; }
    const QString &text() const { return m_text; }

    friend bool operator==(const SoapDateTime &a, const SoapDateTime &b)
    {
        return a.m_text == b.m_text;
    }

private:
    QDateTime m_moment;
    QString m_text;
};
