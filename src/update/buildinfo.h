#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

// A program version of four numbers: major, minor, release (Ausgabe) and build (Built).
struct VersionNumbers
{
    quint32 Major = 0;
    quint32 Minor = 0;
    quint32 Ausgabe = 0;
    quint32 Built = 0;

    // Ordered from the first number to the last, so 2.0.0.0 is newer than 1.5.0.0.
    friend auto operator<=>(const VersionNumbers &, const VersionNumbers &) = default;
};

// "1.4.0.17": exactly four unsigned decimal numbers of at most 32 bits, separated by ".",
// with nothing before or after (no blank, sign or line break). Anything else gives nothing.
std::optional<VersionNumbers> parseVersionText(QByteArrayView text);

// The four numbers joined by ".".
QString versionText(const VersionNumbers &version);

// True when `published` is later than `running` in the ordered comparison.
bool isNewerVersion(const VersionNumbers &published, const VersionNumbers &running);

// The version this program was built as (project(VERSION a.b.c.d)).
VersionNumbers programVersion();

// The file version of `fileName` into the four outputs; false (outputs untouched) when the file
// has none. On Windows the file's version resource is read. Other systems keep no version in
// program files, so there the running program's own file gives the version it was built as,
// and every other file none.
bool GetBuildInfo(const QString &fileName, quint32 &Major, quint32 &Minor, quint32 &Ausgabe,
                  quint32 &Built);
