// "velmaro-cli ausfuhrnachweise": class, age and stage per declaration, the proof archive and
// the exit status a scheduled job warns on.

#include "files/declarationfile.h"
#include "samplegen/sampledata.h"
#include "support/testutil.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Fields that writeFile overwrites on one declaration, all given as text: MRN, customs status
// code, Referenz and creation time.
struct Row
{
    const char16_t *mrn;
    const char16_t *status;
    const char16_t *referenz;
    const char16_t *erstellt;
};

// Generates a sample batch with one declaration per row and overwrites the listed fields in row
// order. Bezugsnr becomes "B-" plus the MRN. VorgangsID becomes 100 plus the 1-based position,
// because i is incremented before use: the third row gets 103, which the archive file for M3
// relies on.
QString writeFile(const IsolatedHome &home, const QString &name, std::initializer_list<Row> rows)
{
    SampleOptions options;
    options.declarations = int(rows.size());
    options.seed = 11;
    options.from = QDate(2026, 1, 1);
    options.to = QDate(2026, 3, 31);
    DeclarationDocument doc;
    doc.replaceWith(makeSampleBatch(options));
    int i = 0;
    for (const Row &r : rows) {
        TKopf &k = doc.node(i++)->rec;
        k.MRN = QString::fromUtf16(r.mrn);
        k.Bezugsnr = u"B-"_qs + QString::fromUtf16(r.mrn);
        k.ZollStatus = QString::fromUtf16(r.status);
        k.Referenz = QString::fromUtf16(r.referenz);
        k.erstellt = QString::fromUtf16(r.erstellt);
        k.VorgangsID = 100 + i;
    }
    const QString path = home.path(name);
    saveDeclarationFile(doc, path);
    return path;
}

struct CliResult
{
    int exitCode;
    QByteArray out;
    QString err;
};

CliResult cli(const QStringList &args)
{
    QProcess p;
    p.start(QString::fromUtf8(VELMARO_CLI), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), unixLineEnds(p.readAllStandardOutput()),
            QString::fromUtf8(unixLineEnds(p.readAllStandardError()))};
}

// ASSERT_TRUE in a void helper only returns from the helper; the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ProofCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // M1 is open 20 days before the cutoff used by most tests, M2 is confirmed long before it,
        // and M3 has "0" as its creation time. The expected JSON shows none of them raises a
        // warning at that cutoff.
        calm = writeFile(home, u"ruhig.vrq"_qs,
                         {
                             {u"M1", u"21", u"10", u"11.03.2026 23:59"},
                             {u"M2", u"35", u"11", u"05.03.2024 14:07"},
                             {u"M3", u"14a", u"00", u"0"},
                         });
        // M4 has status 40i, which forces a warning at any age. M5 and M6 share one creation time,
        // so the archive file named by that time is tied to both.
        urgent = writeFile(home, u"dringend.vrq"_qs,
                           {
                               {u"M4", u"40i", u"10", u"0"},
                               {u"M5", u"38", u"00", u"01.01.2026 10:00"},
                               {u"M6", u"32", u"01", u"01.01.2026 10:00"},
                           });
        archive = home.path(u"nachweise"_qs);
        ASSERT_TRUE(QDir().mkpath(archive));
        // The proof of M2 under the name "Dokumente nach Zeitraum" gives it; the one of M6
        // came without content and so is no proof.
        writeBytes(archive + u"/Ausfuhrnachweis vom 05_03_2024 14_07_09.pdf"_qs, "%PDF-1.4");
        // A file exists under this timestamp but is empty, so it is not counted as a proof.
        writeBytes(archive + u"/Ausfuhrnachweis vom 01_01_2026 10_00_00.pdf"_qs, "");
        // Without creation time a document is named by its process id (M3 has 103).
        writeBytes(archive + u"/Ausfuhrnachweis vom Vorgang 103.pdf"_qs, "%PDF-1.4");
    }

    IsolatedHome home;
    QString calm, urgent, archive;
};

TEST_F(ProofCli, JsonListsEveryDeclarationInFileOrder)
{
    const CliResult run = cli({u"ausfuhrnachweise"_qs, u"--json"_qs, u"--stichtag"_qs,
                               u"2026-03-31"_qs, u"--archiv"_qs, archive, calm, urgent});
    // Exit 3 because M4 in the urgent file needs follow-up.
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(run.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    EXPECT_EQ(root[u"stichtag"], u"2026-03-31"_qs);
    const QJsonArray list = root[u"meldungen"].toArray();
    ASSERT_EQ(list.size(), 6);
    // "tage" counts days from creation to the cutoff and is null when creation is "0". M1 gets 20
    // days and the alternative-proof stage. M3 is found in the archive by "Vorgang 103". M6 counts
    // as not archived because its matching file is empty.
    struct Expected
    {
        const char16_t *mrn;
        QJsonValue tage;
        const char16_t *klasse;
        QJsonValue stufe;
        bool inArchive;
    } expected[] = {
        {u"M1", 20, u"offen", u"alternativnachweis_moeglich"_qs, false},
        {u"M2", 756, u"bestaetigt", QJsonValue::Null, true},
        {u"M3", QJsonValue::Null, u"vor_ueberlassung", QJsonValue::Null, true},
        {u"M4", QJsonValue::Null, u"offen", u"nachforschung"_qs, false},
        {u"M5", 89, u"ohne_ausgang", QJsonValue::Null, false},
        {u"M6", 89, u"bestaetigt", QJsonValue::Null, false},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject m = list[i].toObject();
        const Expected &e = expected[i];
        EXPECT_EQ(m[u"MRN"], QString::fromUtf16(e.mrn));
        EXPECT_EQ(m[u"Bezugsnr"], QString(u"B-"_qs + QString::fromUtf16(e.mrn)));
        EXPECT_TRUE(m[u"ZollStatus"].isString());
        EXPECT_TRUE(m[u"erstellt"].isString());
        EXPECT_EQ(m[u"tage"], e.tage);
        EXPECT_EQ(m[u"klasse"], QString::fromUtf16(e.klasse));
        EXPECT_EQ(m[u"stufe"], e.stufe);
        EXPECT_EQ(m[u"nachweis_im_archiv"], QJsonValue(e.inArchive));
    }
    // M4's raw fields are passed through unchanged, even though they yield no age.
    EXPECT_EQ(list[3].toObject()[u"erstellt"], u"0"_qs);
    EXPECT_EQ(list[3].toObject()[u"ZollStatus"], u"40i"_qs);
}

TEST_F(ProofCli, ExitStatusWarnsOnlyOnFollowUpOrExpiry)
{
    // From M1's creation, the cutoffs below give 20, 89, 90 and 150 days; exit 3 starts at 90. The
    // cutoff is accepted in ISO and in dd.MM.yyyy form.
    struct Case
    {
        QStringList args;
        int exitCode;
    } cases[] = {
        // 20 days old: alternative proofs possible, nothing to warn about.
        {{u"--stichtag"_qs, u"2026-03-31"_qs, calm}, 0},
        {{u"--stichtag"_qs, u"2026-06-08"_qs, calm}, 0},
        // 90 and 150 days.
        {{u"--stichtag"_qs, u"2026-06-09"_qs, calm}, 3},
        {{u"--stichtag"_qs, u"08.08.2026"_qs, calm}, 3},
        // Status 40 is customs' follow-up whatever the age.
        {{u"--stichtag"_qs, u"2026-01-01"_qs, urgent}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        for (const bool json : {false, true}) {
            QStringList args = QStringList{u"ausfuhrnachweise"_qs} + c.args;
            // --json goes right after the command name. It must not change the exit code, and
            // stderr stays empty even when the run warns.
            if (json)
                args.insert(1, u"--json"_qs);
            const CliResult run = cli(args);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        }
    }
    // Without --archiv the key is absent; without --stichtag today counts.
    const CliResult run = cli({u"ausfuhrnachweise"_qs, u"--json"_qs, calm});
    const QJsonObject root = QJsonDocument::fromJson(run.out).object();
    // Without --stichtag the cutoff is today, written in ISO form.
    EXPECT_EQ(root[u"stichtag"], QDate::currentDate().toString(Qt::ISODate));
    // Without --archiv the archive key is left out, not written as false.
    EXPECT_FALSE(root[u"meldungen"].toArray()[0].toObject().contains(u"nachweis_im_archiv"));
}

TEST_F(ProofCli, TextTableInGerman)
{
    const CliResult run = cli({u"ausfuhrnachweise"_qs, u"--stichtag"_qs, u"2026-03-31"_qs,
                               u"--archiv"_qs, archive, calm});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Unknown ages print "unbekannt" right-aligned and a missing stage prints "–". The indented
    // stage lines count M1's stage although "Ohne Ausgang" is 0, so they are not a breakdown of
    // that line.
    EXPECT_EQ(QString::fromUtf8(run.out),
              u"Stichtag: 31.03.2026\n"
              "\n"
              "Bezugsnummer  MRN  Status  Erstellt               Tage  Klasse             Stufe"
              "                       Nachweis im Archiv\n"
              "B-M1          M1   21      11.03.2026 23:59         20  Offen              "
              "Alternativnachweis möglich  nein\n"
              "B-M2          M2   35      05.03.2024 14:07        756  Ausgang bestätigt  –"
              "                           ja\n"
              "B-M3          M3   14a     0                 unbekannt  Vor Überlassung    –"
              "                           ja\n"
              "\n"
              "Ausgang bestätigt: 1\n"
              "Offen: 1\n"
              "Vor Überlassung: 1\n"
              "Ohne Ausgang: 0\n"
              "  Wartet: 0\n"
              "  Alternativnachweis möglich: 1\n"
              "  Nachforschung: 0\n"
              "  Frist abgelaufen: 0\n"_qs);
}

TEST_F(ProofCli, MistakesEndWithAGermanMessage)
{
    // A missing archive folder and an impossible date exit 1, an unknown option and no input file
    // exit 2, and a missing input exits 1.
    struct Case
    {
        QStringList args;
        int exitCode;
        const char16_t *message;
    } cases[] = {
        {{u"--archiv"_qs, home.path(u"fehlt"_qs), calm}, 1, u"ist nicht vorhanden"},
        {{u"--stichtag"_qs, u"31.02.2026"_qs, calm}, 1, u"ist kein Datum"},
        {{u"--tage"_qs, calm}, 2, u"Unbekannte Option „--tage“"},
        {{u"--json"_qs}, 2, u"Es fehlt mindestens eine Velmaro-Datei."},
        {{home.path(u"keine.vrq"_qs)}, 1, u"Die angegebene Datei ist nicht vorhanden!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult run = cli(QStringList{u"ausfuhrnachweise"_qs} + c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(QString::fromUtf16(c.message))) << run.err.toStdString();
        // On every mistake, stdout stays empty, so a scheduled job never gets a partial report.
        EXPECT_TRUE(run.out.isEmpty());
    }
}

} // namespace
