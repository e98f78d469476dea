#pragma once

#include "server/soapfield.h"

#include <QString>

// Display text for optional service values: an absent or nil value gives a fixed text.
// Dates and numbers come out in the German form the program uses whatever the machine's
// locale; decimals are never turned into numbers here.

// Absent: empty text; else the string unchanged.
QString CheckifStrNil(const SoapField<QString> &value);
// Absent: "0"; else the moment in local time as "dd.MM.yyyy hh:mm", or with `standardText`
// the short date and the long time (the time left out at exactly midnight).
QString CheckifDateNil(const SoapField<SoapDateTime> &value, bool standardText = false);
// Absent: "0"; else the decimal digits with "-" before negative values.
QString CheckifLongNil(const SoapField<qint64> &value);
// Absent: "0"; else the decimal digits, or with `yesNo` "F" for 0 and "J" for the rest.
QString CheckifIntNil(const SoapField<qint32> &value, bool yesNo = false);
// Absent: "0"; else the decimal's text with every "." replaced by ",".
QString CheckifNumNil(const SoapField<SoapDecimal> &value);

// The xsd:long argument of the by-process operations, built from a 64-bit process id.
class TXSLongEx
{
public:
    explicit TXSLongEx(qint64 value)
        : m_value(value)
    {
    }
    qint64 value() const { return m_value; }

private:
    qint64 m_value;
};
