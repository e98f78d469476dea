/*
 * Turns optional service fields into display text with fixed patterns that do not depend on the
 * machine's locale; an absent text gives an empty string, and any other absent value gives "0".
 */
#include "server/valueconversion.h"

QString CheckifStrNil(const SoapField<QString> &value)
{
    return value.hasValue() ? value.value() : QString();
}

QString CheckifDateNil(const SoapField<SoapDateTime> &value, bool standardText)
{
    if (!value.hasValue())
        return u"0"_qs;
    // The moment carries its offset, so toLocalTime() shifts by the local offset valid then.
    const QDateTime local = value.value().moment().toLocalTime();
    if (!standardText)
        return local.toString(u"dd.MM.yyyy HH:mm"_qs);
    const QString date = local.toString(u"dd.MM.yyyy"_qs);
    // A local time of exactly midnight shows the date alone; any other time adds seconds.
    if (local.time() == QTime(0, 0))
        return date;
    return date + u' ' + local.toString(u"HH:mm:ss"_qs);
}

QString CheckifLongNil(const SoapField<qint64> &value)
{
    return value.hasValue() ? QString::number(value.value()) : u"0"_qs;
}

QString CheckifIntNil(const SoapField<qint32> &value, bool yesNo)
{
    if (!value.hasValue())
        return u"0"_qs;
    if (yesNo)
        return value.value() == 0 ? u"F"_qs : u"J"_qs;
    return QString::number(value.value());
}

QString CheckifNumNil(const SoapField<SoapDecimal> &value)
{
    // The digits keep their own text, unrounded.
    QString text = value.hasValue() ? value.value().text : u"0"_qs;
    return text.replace(u'.', u',');
}
