#pragma once

#include <QDate>
#include <QString>

#include <optional>

// The creation text of a declaration (`TKopf::erstellt`, "dd.mm.yyyy hh:mm[:ss]"), read for
// sorting by it and for searching by day. Apart from the item model and the search, so that
// neither of them needs the other.

// Seconds counted from the start of Julian day 0, or nullopt when the text cannot be read.
std::optional<qint64> creationKey(const QString &text);
// Compares two creation texts; texts that cannot be read sort before every valid one and
// compare equal to each other.
int compareDate(const QString &a, const QString &b);
// The day of a creation text, or an invalid date when the text cannot be read.
QDate creationDate(const QString &text);
