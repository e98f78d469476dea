// The names beside country codes (iso-codes, German) and modes of transport.

#include "model/codenames.h"

#include <gtest/gtest.h>

namespace {

TEST(CodeNames, CountriesAndModesOfTransportHaveGermanNamesAndUnknownCodesNone)
{
    const struct
    {
        QString (*name)(const QString &);
        const char16_t *code;
        const char16_t *expected;
    } cases[] = {
        {countryName, u"CH", u"Schweiz"},
        {countryName, u"DE", u"Deutschland"},
        {countryName, u"US", u"Vereinigte Staaten"},
        {countryName, u"AX", u"Åland-Inseln"},
        // The common name where the catalogue has one, not "Bolivien, Plurinationaler Staat".
        {countryName, u"BO", u"Bolivien"},
        {countryName, u"ZW", u"Simbabwe"},  // the last entry of the sorted table
        {countryName, u"AD", u"Andorra"},   // the first
        {countryName, u" CH ", u"Schweiz"}, // blanks around a code from a file
        {countryName, u"XK", u""},          // customs use it, ISO 3166-1 does not list it
        {countryName, u"ch", u""},          // codes are upper case
        {countryName, u"CHE", u""},
        {countryName, u"", u""},
        {transportModeName, u"1", u"Seeverkehr"},
        {transportModeName, u"2", u"Eisenbahnverkehr"},
        {transportModeName, u"3", u"Straßenverkehr"},
        {transportModeName, u"4", u"Luftverkehr"},
        {transportModeName, u"5", u"Postsendungen"},
        {transportModeName, u"6", u""},
        {transportModeName, u"7", u"Rohrleitungen"},
        {transportModeName, u"8", u"Binnenschifffahrt"},
        {transportModeName, u"9", u"Eigener Antrieb"},
        {transportModeName, u"0", u""},
        {transportModeName, u"30", u""},
        {transportModeName, u"", u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.code).toStdString());
        EXPECT_EQ(c.name(QString::fromUtf16(c.code)), QString::fromUtf16(c.expected));
    }
}

TEST(CodeNames, TheNameStandsBesideTheCodeAndAnUnknownCodeStandsAlone)
{
    EXPECT_EQ(countryWithName(u"CH"_qs), u"CH – Schweiz"_qs);
    EXPECT_EQ(countryWithName(u"XK"_qs), u"XK"_qs);
    EXPECT_EQ(countryWithName(QString()), QString());
    EXPECT_EQ(transportModeWithName(u"3"_qs), u"3 – Straßenverkehr"_qs);
    EXPECT_EQ(transportModeWithName(u"6"_qs), u"6"_qs);
}

} // namespace
