#pragma once

#include <QString>
#include <QStringView>

// German names for the codes the declarations carry: countries (ISO 3166-1 alpha-2, from
// Debian's iso-codes at build time) and modes of transport at the border. The codes
// themselves stay what the server sent; names are only shown beside them.

// The German name of a country code ("CH" → "Schweiz"); empty for an unknown code.
QString countryName(const QString &code);
// The name of a mode of transport at the border ("3" → "Straßenverkehr"); empty if unknown.
QString transportModeName(const QString &code);

// "CH – Schweiz", or the code alone when it has no name (also an empty code).
QString countryWithName(const QString &code);
QString transportModeWithName(const QString &code);
