#pragma once

#include <QString>
#include <QStringView>

#include <array>

// Every key of options.xml in one table. Call sites name the constants below and never spell
// a key as a literal, so a misspelt key fails to compile instead of reading as "not set".

enum class OptionStorage {
    Plain,
    Scrambled, // user names and passwords, kept as scrambleCredential() wrote them
};

struct OptionKey
{
    QStringView name;         // element name in the file, letters as written for a new key
    QStringView meaning;      // German, for listings such as "velmaro-cli options"
    QStringView defaultValue; // what a missing or empty option stands for
    OptionStorage storage;
};

namespace OptionKeys {

inline constexpr OptionKey KorvanHost{
    u"KorvanHost", u"Basisadresse der Web-Services des Zollservers, mit Schema (https://)", u"",
    OptionStorage::Plain};
inline constexpr OptionKey KorvanKdNr{u"KorvanKdNr", u"Kundennummer beim Zollserver", u"",
                                      OptionStorage::Plain};
inline constexpr OptionKey KorvanUser{u"KorvanUser", u"Benutzername am Zollserver", u"",
                                      OptionStorage::Scrambled};
inline constexpr OptionKey KorvanPass{u"KorvanPass", u"Passwort am Zollserver", u"",
                                      OptionStorage::Scrambled};
// Only the exact text "True" switches the proxy on.
inline constexpr OptionKey UseProxy{u"UseProxy", u"Proxy verwenden: „True“ oder „False“", u"False",
                                    OptionStorage::Plain};
inline constexpr OptionKey ProxyServer{u"ProxyServer", u"Name oder Adresse des HTTP-Proxys", u"",
                                       OptionStorage::Plain};
inline constexpr OptionKey ProxyPort{u"ProxyPort", u"Port des Proxys, dezimal", u"",
                                     OptionStorage::Plain};
inline constexpr OptionKey ProxyUser{u"ProxyUser", u"Benutzername am Proxy", u"",
                                     OptionStorage::Scrambled};
inline constexpr OptionKey ProxyPass{u"ProxyPass", u"Passwort am Proxy", u"",
                                     OptionStorage::Scrambled};
// No single default: the retrieval takes a missing value as "1", the options dialog shows it
// as its first choice "0"; each reader applies its own rule to the empty string.
inline constexpr OptionKey loadNiederlassung{
    u"loadNiederlassung",
    u"Abruf nach „0“ = Niederlassungsnummer des Anmelders, „1“ = Code des Ladeorts", u"",
    OptionStorage::Plain};
// Empty means the documents folder (UserPath), which is only known at run time.
inline constexpr OptionKey PdfSavePath{u"PdfSavePath",
                                       u"Zuletzt gewählter Ordner zum Speichern von Dokumenten",
                                       u"", OptionStorage::Plain};
// Empty means the documents folder (UserPath), as for PdfSavePath.
inline constexpr OptionKey NachweisPath{u"NachweisPath",
                                        u"Ordner, in dem die Ausfuhrnachweise abgelegt werden", u"",
                                        OptionStorage::Plain};
// Only an installed "False" asks for the file-type registration; missing means nothing to do.
inline constexpr OptionKey Registered{u"Registered",
                                      u"Dateityp registriert: „False“ fordert die Registrierung an",
                                      u"", OptionStorage::Plain};
// Base address of the download server for the update check at start (http:// or https://);
// empty means no check.
inline constexpr OptionKey UpdateServer{u"UpdateServer",
                                        u"Adresse des Download-Servers für die Update-Prüfung", u"",
                                        OptionStorage::Plain};

// Namespace URIs of the customs server's SOAP contract; they must equal what the server's
// service description declares, so a server with other URIs needs only a changed option.
inline constexpr OptionKey SoapNsService{
    u"SoapNsService", u"Namensraum der SOAP-Dienste (Operationen)",
    u"http://ws.velmaro.example/service", OptionStorage::Plain};
inline constexpr OptionKey SoapNsCoreRecord{
    u"SoapNsCoreRecord", u"Namensraum der allgemeinen Datensätze (Kriterien, Mandanten)",
    u"http://ws.velmaro.example/record/core", OptionStorage::Plain};
inline constexpr OptionKey SoapNsExportRecord{
    u"SoapNsExportRecord", u"Namensraum der Datensätze der Ausfuhranmeldung",
    u"http://ws.velmaro.example/record/export", OptionStorage::Plain};
inline constexpr OptionKey SoapNsPersistenceRecord{
    u"SoapNsPersistenceRecord", u"Namensraum der Schlüssel-Wert-Datensätze",
    u"http://ws.velmaro.example/record/persistence", OptionStorage::Plain};
inline constexpr OptionKey SoapNsModel{u"SoapNsModel", u"Namensraum der Basisdatensätze",
                                       u"http://ws.velmaro.example/model", OptionStorage::Plain};
// A PEM file of further certificate authorities trusted for the server's HTTPS certificate,
// in addition to the system's; empty means the system's alone.
inline constexpr OptionKey SoapCaFile{
    u"SoapCaFile", u"Zusätzliche CA-Zertifikatsdatei (PEM) für die HTTPS-Verbindung zum Zollserver",
    u"", OptionStorage::Plain};

// What the window remembers between starts; each is only a convenience, so a missing or
// unusable value leaves the window as it opens the first time.
// Main window as "x,y,Breite,Höhe" (its normal size when it is maximized).
inline constexpr OptionKey MainWindowGeometry{
    u"MainWindowGeometry", u"Lage und Größe des Hauptfensters: „x,y,Breite,Höhe“", u"",
    OptionStorage::Plain};
inline constexpr OptionKey MainWindowMaximized{u"MainWindowMaximized",
                                               u"Hauptfenster maximiert: „True“ oder „False“",
                                               u"False", OptionStorage::Plain};
// Widths of the tree's columns by column, and the columns in the order shown.
inline constexpr OptionKey TreeColumnWidths{
    u"TreeColumnWidths", u"Spaltenbreiten der Meldungsliste, durch Kommas getrennt", u"",
    OptionStorage::Plain};
inline constexpr OptionKey TreeColumnOrder{
    u"TreeColumnOrder", u"Reihenfolge der Spalten der Meldungsliste (Spaltennummern ab 0)", u"",
    OptionStorage::Plain};
// Columns of the tree the user has hidden, by column number; empty shows every column.
inline constexpr OptionKey TreeHiddenColumns{
    u"TreeHiddenColumns", u"Ausgeblendete Spalten der Meldungsliste (Spaltennummern ab 0)", u"",
    OptionStorage::Plain};
inline constexpr OptionKey StatsWindowGeometry{
    u"StatsWindowGeometry", u"Lage und Größe des Fensters „Auswertungen“: „x,y,Breite,Höhe“", u"",
    OptionStorage::Plain};
// The entry of the status list, by its text ("Individuell" is never remembered).
inline constexpr OptionKey StatusFilter{
    u"StatusFilter", u"Zuletzt gewählter Eintrag der Statusliste", u"", OptionStorage::Plain};
inline constexpr OptionKey LastOpenFolder{u"LastOpenFolder",
                                          u"Zuletzt verwendeter Ordner zum Öffnen von Dateien", u"",
                                          OptionStorage::Plain};
inline constexpr OptionKey LastSaveFolder{u"LastSaveFolder",
                                          u"Zuletzt verwendeter Ordner zum Speichern von Dateien",
                                          u"", OptionStorage::Plain};
inline constexpr OptionKey LastCsvFolder{
    u"LastCsvFolder", u"Zuletzt verwendeter Ordner für den CSV-Export", u"", OptionStorage::Plain};
inline constexpr OptionKey LastPrintFolder{
    u"LastPrintFolder", u"Zuletzt verwendeter Ordner für Ausdrucke als PDF-Datei", u"",
    OptionStorage::Plain};
inline constexpr OptionKey LastChartFolder{
    u"LastChartFolder", u"Zuletzt verwendeter Ordner zum Speichern von Diagrammen", u"",
    OptionStorage::Plain};
inline constexpr OptionKey LastXlsxFolder{u"LastXlsxFolder",
                                          u"Zuletzt verwendeter Ordner für den Excel-Export", u"",
                                          OptionStorage::Plain};

// The declaration files last opened or saved, newest first, each percent-encoded, joined by "|".
inline constexpr OptionKey RecentFiles{u"RecentFiles",
                                       u"Zuletzt geöffnete Dateien (Menü „Zuletzt geöffnet“)", u"",
                                       OptionStorage::Plain};
// The number of the client chosen last; the next choice offers it first.
inline constexpr OptionKey LastMandant{u"LastMandant", u"Zuletzt gewählter Mandant (Nummer)", u"",
                                       OptionStorage::Plain};
// Only "True" logs on with the stored credentials without showing the login dialog.
inline constexpr OptionKey AutoLogon{
    u"AutoLogon",
    u"Mit gespeicherten Anmeldedaten ohne Anmeldedialog anmelden: „True“ oder „False“", u"False",
    OptionStorage::Plain};

// How many connections fetch the records of a period at once; 1 fetches one after the other.
inline constexpr OptionKey ParallelRequests{
    u"ParallelRequests",
    u"Gleichzeitige Verbindungen beim Abruf nach Zeitraum (1 bis 16; 1 = nacheinander)", u"4",
    OptionStorage::Plain};

// clang-format off
inline constexpr std::array all{
    KorvanHost,    KorvanKdNr,        KorvanUser,         KorvanPass,
    UseProxy,      ProxyServer,       ProxyPort,          ProxyUser,
    ProxyPass,     loadNiederlassung, PdfSavePath,        Registered,
    SoapNsService, SoapNsCoreRecord,  SoapNsExportRecord, SoapNsPersistenceRecord,
    SoapNsModel,   SoapCaFile,        UpdateServer,
    MainWindowGeometry, MainWindowMaximized, TreeColumnWidths, TreeColumnOrder,
    StatsWindowGeometry, StatusFilter, LastOpenFolder, LastSaveFolder, LastCsvFolder,
    LastPrintFolder, ParallelRequests, LastChartFolder, LastXlsxFolder, NachweisPath,
    TreeHiddenColumns, RecentFiles, LastMandant, AutoLogon};
// clang-format on

} // namespace OptionKeys

// Option names match regardless of the case of A-Z; every other character must be equal.
bool optionNamesMatch(QStringView a, QStringView b);

// The table entry for a name as the file or a user spells it; null when the key is unknown.
const OptionKey *findOptionKey(QStringView name);
