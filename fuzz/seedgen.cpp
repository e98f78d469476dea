// Writes the seed corpora of the fuzz targets into the folder given: declaration files from
// our writer, the stand-in server's answers to every operation (prefixed with the byte that
// picks the operation in fuzz_soapanswer), options files as the program writes them and
// stored credentials.

#include "config/keystring.h"
#include "config/options.h"
#include "demo-server/demobackend.h"
#include "demo-server/soapxml.h"
#include "files/declarationfile.h"
#include "samplegen/sampledata.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>

namespace {

// Target folder from the command line, set once in main before any seed function runs; every put()
// writes below it.
QString g_root;

// Creates the target's subfolder when needed and writes one seed, replacing a file of the same
// name. A failed open or short write ends the program with exit code 1, so no seed function has to
// check a result.
void put(const QString &target, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(g_root + u'/' + target);
    QFile file(g_root + u'/' + target + u'/' + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

void declarationSeeds()
{
    // Four generated batches with 0, 1, 3 and 8 declarations, each from a different seed, so the
    // corpus has an empty file as well as several declarations; n names them sample-0 to sample-3.
    int n = 0;
    for (const auto &[count, seed] :
         {std::pair{0, 1}, std::pair{1, 2}, std::pair{3, 3}, std::pair{8, 4}}) {
        SampleOptions options;
        options.declarations = count;
        options.seed = uint64_t(seed);
        DeclarationDocument doc;
        doc.replaceWith(makeSampleBatch(options));
        put(u"declarationfile"_qs, u"sample-%1"_qs.arg(n++), buildDeclarationFile(doc));
    }

    // Every value form the writer has: long and wide texts, 64-bit numbers, odd doubles.
    DeclarationDocument doc;
    doc.fromDate = QDate(1999, 12, 31);
    doc.toDate = QDate(2100, 1, 1);
    auto node = std::make_unique<KopfNode>();
    TKopf &k = node->rec;
    // -70000 lies outside the range of a 16-bit integer.
    k.KopfIndex = -70000;
    k.Bezugsnr = QString(300, u'B');
    k.MRN = u"24DE123456789012A1"_qs;
    k.Kunde = u"Ärztebedarf Süd €"_qs;
    k.Kommentar = u"日本語のコメント"_qs;
    // The smallest positive subnormal double and a huge negative one, so both ends of the exponent
    // range reach the writer.
    k.Rohmasse = std::numeric_limits<double>::denorm_min();
    k.Rechnungspreis = -1e300;
    k.LogFileExists = true;
    // The most negative qint64, which has no positive counterpart in the type.
    k.VorgangsID = std::numeric_limits<qint64>::min();
    k.erstellt = u"31.12.2023 23:59"_qs;
    TWare ware;
    ware.WareIndex = 40000;
    // Infinity and NaN have no ordinary decimal form, and 0.1 has no exact binary value.
    ware.Eigenmasse = std::numeric_limits<double>::infinity();
    ware.Rohmasse = 0.1;
    ware.Menge = std::numeric_limits<double>::quiet_NaN();
    // 2^40, which does not fit in 32 bits.
    ware.StatWert = qint64(1) << 40;
    ware.Bezeichnung = QString(260, u'ß');
    WareNode *w = node->appendWare(std::move(ware));
    TPackSt pack;
    pack.Nr = 1;
    // The largest qint32.
    pack.Anzahl = std::numeric_limits<qint32>::max();
    pack.Art = u"CT"_qs;
    // Begins with U+00A0, a no-break space rather than an ASCII blank.
    pack.Zeichen = u"\u00A0x"_qs;
    w->appendPack(std::move(pack));
    // Appended last: after the move, node is empty, so every edit goes through node and w first.
    doc.append(std::move(node));
    put(u"declarationfile"_qs, u"forms"_qs, buildDeclarationFile(doc));
}

void soapSeeds()
{
    DemoOptions options;
    options.declarations = 4;
    DemoBackend backend(options); // its answers may move statuses on, so it is not const
    // The last account logs on and its first client supplies the declarations that the data
    // operations ask for.
    const DemoAccount &account = backend.accounts().back();
    const DemoClient &client = account.clients.front();
    const QString operations[] = {u"logon"_qs,
                                  u"verifyConnection"_qs,
                                  u"getUebersichtVorgangExpByCriteria"_qs,
                                  u"getExpDatKopfByVorgang"_qs,
                                  u"getExpDatWareByVorgang"_qs,
                                  u"getLogbuchReport"_qs,
                                  u"getExpRelKopfByVorgang"_qs,
                                  u"getExpNotKopfByVorgang"_qs};
    // Every answer is written once per shape, so each operation gets normal, nil-and-missing and
    // extra-element variants.
    const std::pair<DemoSoap::Shape, const char16_t *> shapes[] = {
        {DemoSoap::Shape::Normal, u"normal"},
        {DemoSoap::Shape::NilAndMissing, u"nil"},
        {DemoSoap::Shape::ExtraElements, u"extra"}};
    // op is both the index into operations and the prefix byte; fuzz_soapanswer selects by data[0]
    // % 8, and because op stays below 8 the same operation is read back.
    for (int op = 0; op < 8; ++op) {
        const QByteArray prefix(1, char(op));
        const QString &name = operations[op];
        // The answers for the first declarations: with and without documents, logbook, goods.
        for (size_t d = 0; d < client.declarations.size(); ++d) {
            DemoSoap::Request request;
            request.operation = name;
            request.args.insert(u"in0"_qs, QString::number(client.declarations[d].id));
            // Only logon gets the account and only operations 2 to 7 get the client, so
            // verifyConnection gets neither.
            const DemoAccount *logonAccount = op == 0 ? &account : nullptr;
            const DemoClient *dataClient = op >= 2 ? &client : nullptr;
            const DemoSoap::Result result = backend.call(request, logonAccount, dataClient);
            // Names look like getExpDatKopfByVorgang-2-nil for the third declaration in the nil
            // shape.
            for (const auto &[shape, shapeName] : shapes)
                put(u"soapanswer"_qs,
                    u"%1-%2-%3"_qs.arg(name).arg(d).arg(QString::fromUtf16(shapeName)),
                    prefix + DemoSoap::responseEnvelope(name, result, shape));
            // logon and verifyConnection ignore in0, so one pass over the declarations is enough
            // for them.
            if (op < 2)
                break; // no process argument
        }
        // One fault answer per operation; its text contains & and <, which markup has to escape.
        put(u"soapanswer"_qs, name + u"-fault"_qs,
            prefix
                + DemoSoap::faultEnvelope(u"Server"_qs,
                                          u"Vorgang %1 ist gesperrt & <alt>"_qs.arg(op)));
    }
}

QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    // Empty when the file cannot be opened; the caller then stores an empty seed instead of
    // stopping.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void optionsSeeds()
{
    QTemporaryDir dir;
    // Points the options code at the temporary folder, so the seeds come from a fresh file that is
    // removed with dir at the end of the function.
    qputenv("VELMARO_DATA_DIR", QFile::encodeName(dir.path()));
    initOptionsFile();
    // The file as initOptionsFile leaves it, before any option is set.
    put(u"optionsfile"_qs, u"minimal"_qs, readAll(optionsFileName()));
    setOptionValue(OptionKeys::KorvanHost, u"https://zoll.example:8443"_qs);
    setOptionValue(OptionKeys::ProxyUser, u"proxy-benutzer"_qs);
    setOptionValue(OptionKeys::KorvanPass, u"Geheim & <sicher>"_qs);
    setOptionValue(OptionKeys::ProxyPass, u"p\u00E4ss"_qs);
    // Written by plain name, beside the four written through OptionKeys.
    WriteOption(u"loadNiederlassung", u"0");
    put(u"optionsfile"_qs, u"written"_qs, readAll(optionsFileName()));

    // Files as people and older versions leave them: comments, CR LF, other encodings.
    put(u"optionsfile"_qs, u"crlf-comments"_qs,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- Velmaro -->\r\n<Velmaro>\r\n"
        "  <Program>\r\n    <KorvanHost>a<![CDATA[b]]>&amp;c</KorvanHost>\r\n    <x a='1'/><?pi "
        "x?>\r\n"
        "  </Program>\r\n</Velmaro>\r\n");
    // Declares ISO-8859-1 and contains a byte above 0x7F that is valid there but is not valid
    // UTF-8 on its own.
    put(u"optionsfile"_qs, u"latin1"_qs,
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Velmaro><Program>"
        "<KorvanHost>M\xFCller</KorvanHost></Program></Velmaro>\n");
    // A UTF-8 byte-order mark and a doctype, with Program nested under another element rather than
    // directly under the root.
    put(u"optionsfile"_qs, u"bom-nested"_qs,
        "\xEF\xBB\xBF<!DOCTYPE Velmaro><Velmaro><Andere><Program><a>1</a></Program></Andere>"
        "</Velmaro>");
    // UTF-16 little-endian built by hand: the byte-order mark FF FE, then each code unit low byte
    // first.
    QByteArray utf16 = "\xFF\xFE";
    for (const QChar c :
         u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><V><Program><KorvanHost>ä</KorvanHost>"
         "</Program></V>"_qs) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    put(u"optionsfile"_qs, u"utf16"_qs, utf16);
}

// Scrambled credentials: empty, short, with non-ASCII characters and &, and one of the maximum
// length.
void keystringSeeds()
{
    int n = 0;
    for (const QString &plain : {u""_qs, u"demo"_qs, u"Passwort mit Ümlaut & Zeichen!"_qs,
                                 QString(maxCredentialLength, u'x')})
        put(u"keystring"_qs, u"credential-%1"_qs.arg(n++), scrambleCredential(plain).toUtf8());
    put(u"keystring"_qs, u"record"_qs,
        GetKeyString(0x12345678, u"Velmaro"_qs, u"benutzer"_qs, u"1011 0001"_qs).toUtf8());
    // The lower-case form of a scrambled credential checks whether case matters when reading it
    // back.
    put(u"keystring"_qs, u"lowercase"_qs, scrambleCredential(u"geheim"_qs).toLower().toUtf8());
}

} // namespace

// Returns 2 on wrong usage and 1 on a VelmaroError; put() itself exits with 1 on a failed write.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmaro-fuzz-seeds FOLDER\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    try {
        declarationSeeds();
        soapSeeds();
        optionsSeeds();
        keystringSeeds();
    } catch (const VelmaroError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
