/*
 * Serves a demo SOAP backend from generated sample declarations. The constructor builds two fixed
 * accounts and gives each of their clients its own batch, with seeds one apart. logonUser and
 * dataAccessUser map credentials to an account or a client, and call passes a request with them to
 * answer, which dispatches on the operation name and turns declaration records into Record and
 * Result trees or throws SoapFault. With status progress on, call serialises requests behind a
 * mutex and, from a client's second overview request on, advances that client's customs statuses,
 * so later answers differ. Documents are generated one-page PDFs, padded to a set size and sent
 * base64-encoded.
 */
#include "demo-server/demobackend.h"

#include "model/exportproof.h"
#include "samplegen/sampledata.h"

#include <QSet>

using DemoSoap::Record;
using DemoSoap::Request;
using DemoSoap::Result;

namespace {

// Empty texts go out as nil, as the server leaves unset values empty.
QString orNil(const QString &s)
{
    // isEmpty is true for both null and empty strings, so both collapse to the null QString().
    return s.isEmpty() ? QString() : s;
}

QString decimal(double v, int decimals)
{
    // Fixed notation with the given number of decimals, e.g. decimal(12.5, 2) gives "12.50" and
    // decimal(3, 3) gives "3.000".
    return QString::number(v, 'f', decimals);
}

QString dateTime(const QDateTime &t)
{
    // For the UTC times built in makeDeclarations, Qt writes the ISO form with a trailing "Z" and
    // without milliseconds.
    return t.toString(Qt::ISODate);
}

QString locationCode(const QString &branch)
{
    // Only these three branch names have a code; any other name, including an empty one, gives a
    // null string.
    if (branch == u"Hamburg")
        return u"DEHAM"_qs;
    if (branch == u"München")
        return u"DEMUC"_qs;
    if (branch == u"Köln")
        return u"DECGN"_qs;
    return QString();
}

// "14a - Angenommen" with code "14a" gives "Angenommen".
QString statusDescription(const TKopf &k)
{
    // With an empty status the prefix is just " - ", which only matches comments that begin that
    // way.
    const QString prefix = k.ZollStatus + u" - "_qs;
    // A comment without the status prefix is returned whole.
    return k.Kommentar.startsWith(prefix) ? k.Kommentar.mid(prefix.size()) : k.Kommentar.str();
}

// Turns one sample batch into the declarations of one client, moving each generated node out of
// the batch.
std::vector<DemoDeclaration> makeDeclarations(const DemoOptions &o, uint64_t seed)
{
    SampleOptions so;
    so.declarations = o.declarations;
    so.seed = seed;
    so.from = o.from;
    so.to = o.to;
    DeclarationBatch batch = makeSampleBatch(so);
    std::vector<DemoDeclaration> out;
    QSet<qint64> ids;
    // Replacement ids are handed out upward from this value, in batch order.
    qint64 nextFree = 9000000000ll;
    for (auto &node : batch.declarations) {
        DemoDeclaration d;
        // The generator leaves some ids 0 or repeats them; the server needs them unique.
        d.id = node->rec.VorgangsID;
        // Generated ids 5, 0, 5 become 5, 9000000000 and 9000000001.
        if (d.id == 0 || ids.contains(d.id))
            d.id = nextFree++;
        ids.insert(d.id);
        // The creation text is read day first, as local time.
        QDateTime t = QDateTime::fromString(node->rec.erstellt, u"dd.MM.yyyy hh:mm"_qs);
        if (!t.isValid()) // the generator marks some as having no creation time
            t = QDateTime(o.from, QTime(12, 0));
        // The same date and wall-clock time are relabelled as UTC rather than converted, so
        // "08:30" stays 08:30.
        d.created = QDateTime(t.date(), t.time(), Qt::UTC);
        // The batch's node is moved out, so the batch left behind is only discarded when the
        // function returns.
        d.node = std::move(node);
        out.push_back(std::move(d));
    }
    return out;
}

Record overviewRecord(const DemoDeclaration &d)
{
    const TKopf &k = d.node->rec;
    Record r(u"UebersichtVorgangExpDto"_qs);
    r.set(u"bezugNr"_qs, orNil(k.Bezugsnr));
    r.set(u"created"_qs, dateTime(d.created));
    // The first two characters of Referenz flag the two documents; answer applies the same tests
    // when asked for them, so these flags and the documents served stay in step.
    r.set(u"expNotPdf"_qs, k.Referenz.mid(1, 1) == u"1" ? u"true"_qs : u"false"_qs);
    r.set(u"expRelPdf"_qs, k.Referenz.left(1) == u"1" ? u"true"_qs : u"false"_qs);
    r.set(u"id"_qs, QString::number(d.id));
    r.set(u"logbuchExists"_qs, k.LogFileExists ? u"true"_qs : u"false"_qs);
    r.set(u"mrn"_qs, orNil(k.MRN));
    r.set(u"zollStatus"_qs, orNil(k.ZollStatus));
    r.set(u"zollStatusDescription"_qs, orNil(statusDescription(k)));
    return r;
}

Record headerRecord(const DemoDeclaration &d)
{
    const TKopf &k = d.node->rec;
    Record r(u"ExpDatKopfDto"_qs);
    r.set(u"afzDienststellenNr"_qs, orNil(k.Ausfuhrzollstelle));
    r.set(u"anmNiederlassungNr"_qs, orNil(k.Niederlassung));
    r.set(u"bestimmungsland"_qs, orNil(k.Bestimmungsland));
    r.set(u"beteiligtenKonstell"_qs, orNil(k.Beteiligtenkonstellation));
    r.set(u"bezugNr"_qs, orNil(k.Bezugsnr));
    r.set(u"bmgVerkehrszweig"_qs, k.VerkehrszweigGrenze);
    r.set(u"created"_qs, dateTime(d.created));
    r.set(u"empfName"_qs, orNil(k.Kunde));
    r.set(u"gesamtRohmasse"_qs, decimal(k.Rohmasse, 2));
    r.set(u"gvArt"_qs, k.Geschsart);
    r.set(u"gvRechnungspreis"_qs, decimal(k.Rechnungspreis, 2));
    r.set(u"gvWaehrung"_qs, orNil(k.Waehrung));
    r.set(u"id"_qs, QString::number(d.id));
    r.set(u"lbIncotermCode"_qs, orNil(k.Incoterm));
    // Derived from the branch through locationCode, so a branch outside the three known ones gives
    // a null code.
    r.set(u"loCode"_qs, locationCode(k.Niederlassung));
    r.set(u"mrn"_qs, orNil(k.MRN));
    r.set(u"vazDienststellenNr"_qs, orNil(k.Ausgangszollstelle));
    return r;
}

std::vector<Record> goodsRecords(const DemoDeclaration &d)
{
    std::vector<Record> items;
    const TKopf &k = d.node->rec;
    for (const auto &wn : d.node->children) {
        const TWare &w = wn->rec;
        Record r(u"ExpDatWareDto"_qs);
        // Procedures are split on single blanks, e.g. "10 00 F15" gives three parts; value()
        // returns an empty string past the end, so missing parts go out as nil.
        const QStringList proc = w.Verfahren.split(u' ');
        r.set(u"ahsMenge"_qs, decimal(w.Menge, 3));
        r.set(u"ahsWert"_qs, QString::number(w.StatWert));
        r.set(u"eigenmasse"_qs, decimal(w.Eigenmasse, 2));
        std::vector<Record> packs;
        for (const auto &pn : wn->children) {
            const TPackSt &p = pn->rec;
            Record pr(u"ExpDatPackstueckDto"_qs);
            pr.set(u"anzahl"_qs, QString::number(p.Anzahl));
            pr.set(u"created"_qs, dateTime(d.created));
            pr.set(u"createdBy"_qs, u"demo"_qs);
            // Package ids are derived from the declaration, goods and package rows, e.g.
            // declaration 42, goods row 3 and package row 2 give 42032.
            pr.set(u"id"_qs, QString::number(d.id * 1000 + wn->row * 10 + pn->row));
            // The stored package number goes out one higher, e.g. Nr 0 is sent as 1.
            pr.set(u"nummer"_qs, QString::number(p.Nr + 1));
            pr.set(u"refNrVorsystem"_qs, orNil(k.Bezugsnr));
            pr.set(u"verpackungsart"_qs, orNil(p.Art));
            pr.set(u"zeichenNummern"_qs, orNil(p.Zeichen));
            packs.push_back(std::move(pr));
        }
        // The package list is attached under the goods record as a nested list, not as separate
        // fields.
        r.lists.insert(u"expDatPackstueckList"_qs, std::move(packs));
        // Goods ids follow the same scheme one level up, e.g. declaration 42 and row 3 give 4203.
        r.set(u"id"_qs, QString::number(d.id * 100 + wn->row));
        r.set(u"posNr"_qs, QString::number(w.WareIndex));
        r.set(u"rohmasse"_qs, decimal(w.Rohmasse, 2));
        r.set(u"ursprungsBundesland"_qs, orNil(w.Ursprungsbundesland));
        r.set(u"verfAngemeld"_qs, proc.value(0));
        r.set(u"verfVoran"_qs, orNil(proc.value(1)));
        r.set(u"verfWeiteres"_qs, orNil(proc.value(2)));
        r.set(u"warenNrKn8"_qs, orNil(w.Warennummer));
        r.set(u"warenbezeichnung"_qs, orNil(w.Bezeichnung));
        items.push_back(std::move(r));
    }
    return items;
}

// Wraps one document as a single record whose pdf field carries the generated PDF in base64; the
// visible line names the title and the declaration id.
Result documentRecord(const QString &type, const DemoDeclaration &d, const QString &title,
                      int paddingMiB)
{
    Record r(type);
    r.set(u"created"_qs, dateTime(d.created));
    r.set(u"id"_qs, QString::number(d.id));
    r.set(u"mrn"_qs, orNil(d.node->rec.MRN));
    const QString line = title + u" - Vorgang "_qs + QString::number(d.id);
    r.set(u"pdf"_qs, QString::fromLatin1(makeDemoPdf(line, paddingMiB).toBase64()));
    Result res;
    res.type = Result::Type::Single;
    res.records.push_back(std::move(r));
    return res;
}

QDateTime parseTimestamp(const QString &text)
{
    QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    // A timestamp without an offset is kept at the same wall-clock time as UTC, while one with an
    // offset or a "Z" keeps its own zone.
    if (t.isValid() && t.timeSpec() == Qt::LocalTime) // no offset: taken as UTC
        t = QDateTime(t.date(), t.time(), Qt::UTC);
    return t;
}

} // namespace

DemoBackend::DemoBackend(const DemoOptions &o)
    : m_documentMiB(o.documentMiB)
    , m_statusProgress(o.statusProgress)
{
    // The second account's names exercise the client choice: mixed case, an umlaut first
    // letter and a " (Default)" mark, in no sorted order.
    m_accounts.push_back({u"demo"_qs, u"10001"_qs, u"demo"_qs, {}});
    // The pointers returned by logonUser and dataAccessUser, and the client pointers used as keys
    // in call, point into these vectors, so adding to them later would leave those pointers
    // dangling.
    m_accounts.back().clients.push_back({u"Hauptmandant"_qs, u"1"_qs, {}});
    m_accounts.push_back({u"multi"_qs, u"10002"_qs, u"multi"_qs, {}});
    for (const auto &[name, number] :
         {std::pair{u"zoll Nord"_qs, u"11"_qs}, std::pair{u"Export Süd (Default)"_qs, u"12"_qs},
          std::pair{u"Ärztebedarf"_qs, u"13"_qs}, std::pair{u"beta Logistik"_qs, u"14"_qs}})
        m_accounts.back().clients.push_back({name, number, {}});
    // Seeds are consecutive: the single demo client gets o.seed and the four multi clients get the
    // next four values, so every client has different but reproducible declarations.
    uint64_t seed = o.seed;
    for (DemoAccount &a : m_accounts) {
        for (DemoClient &c : a.clients)
            c.declarations = makeDeclarations(o, seed++);
    }
}

const DemoAccount *DemoBackend::logonUser(const QString &user, const QString &password) const
{
    for (const DemoAccount &a : m_accounts) {
        // The login name must be user@customer, e.g. "demo@10001" with password "demo".
        if (user == a.user + u"@"_qs + a.customer && password == a.password)
            return &a;
    }
    return nullptr;
}

const DemoClient *DemoBackend::dataAccessUser(const QString &user, const QString &password) const
{
    for (const DemoAccount &a : m_accounts) {
        if (password != a.password)
            continue;
        for (const DemoClient &c : a.clients) {
            // Data access adds the client number, e.g. "multi@10002@12" with password "multi"
            // selects "Export Süd (Default)".
            if (user == a.user + u"@"_qs + a.customer + u"@"_qs + c.number)
                return &c;
        }
    }
    return nullptr;
}

bool DemoBackend::isConnectionCheckUser(const QString &user, const QString &password)
{
    return user == u"probeLinkWatcher" && password == u"probeLinkWatcher";
}

const DemoDeclaration *DemoBackend::find(const DemoClient &client, const Request &req) const
{
    bool ok = false;
    // A missing or non-numeric in0 fails toLongLong and becomes a fault, while a numeric id with
    // no match gives nullptr.
    const qint64 id = req.args.value(u"in0"_qs).toLongLong(&ok);
    if (!ok)
        throw SoapFault{u"Client"_qs, u"Ungültige Vorgangs-ID in in0"_qs};
    for (const DemoDeclaration &d : client.declarations) {
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

void DemoBackend::advanceStatuses(DemoClient &client)
{
    enum class Role { Confirm, FollowUp, Invalid, Done };
    int confirmed = 0;
    Role role = Role::Confirm;
    for (DemoDeclaration &d : client.declarations) {
        TKopf &k = d.node->rec;
        // Only declarations still open or before release are changed; all others are skipped
        // without using up a role.
        const ExportClass klasse = exportClassOf(k.ZollStatus, k.Referenz);
        if (klasse != ExportClass::Offen && klasse != ExportClass::VorUeberlassung)
            continue;
        if (role == Role::Confirm) {
            k.ZollStatus = u"25"_qs;
            k.Kommentar = u"25 - Ausgang abgeschlossen"_qs;
            // The status becomes 25 and the second Referenz character becomes '1', which makes the
            // ExpNot document available. For example "" becomes "01", "1" becomes "11" and "10"
            // becomes "11".
            k.Referenz = k.Referenz.left(1).leftJustified(1, u'0') + u'1';
            // Each pass confirms up to three declarations, moves one to follow-up, marks one
            // invalid and leaves the rest unchanged.
            role = ++confirmed < 3 ? Role::Confirm : Role::FollowUp;
        } else if (role == Role::FollowUp) {
            // A declaration already at a 40 status is skipped and the follow-up role waits for the
            // next one.
            if (k.ZollStatus.startsWith(u"40"))
                continue;
            k.ZollStatus = u"40i"_qs;
            k.Kommentar = u"40i - Wiedervorlage"_qs;
            role = Role::Invalid;
        } else if (role == Role::Invalid) {
            k.ZollStatus = u"38"_qs;
            k.Kommentar = u"38 - Ungültig/ Storniert"_qs;
            role = Role::Done;
        }
    }
}

Result DemoBackend::call(const Request &req, const DemoAccount *account, const DemoClient *client)
{
    // Without status progress nothing is ever changed, so answer runs without the lock.
    if (!m_statusProgress)
        return answer(req, account, client);
    // The lock also covers answer, so no answer sees a client whose statuses are halfway advanced.
    std::lock_guard lock(m_statusMutex);
    // The post-increment makes a client's first overview request read 0 and leave statuses alone;
    // each later request advances them before answering.
    if (client && req.operation == u"getUebersichtVorgangExpByCriteria"
        && m_overviewRequests[client]++ > 0) {
        // The client arrives as a const pointer; looking up the same object by address in
        // m_accounts yields a mutable reference without a cast.
        for (DemoAccount &a : m_accounts)
            for (DemoClient &c : a.clients)
                if (&c == client)
                    advanceStatuses(c);
    }
    return answer(req, account, client);
}

Result DemoBackend::answer(const Request &req, const DemoAccount *account,
                           const DemoClient *client) const
{
    const QString &op = req.operation;
    Result res;
    // Logon is only answered for credentials that matched an account; without one it falls through
    // to the client check and faults as an unknown operation.
    if (op == u"logon" && account) {
        Record logon(u"LogonDto"_qs);
        std::vector<Record> clients;
        for (const DemoClient &c : account->clients) {
            Record m(u"MandantDto"_qs);
            m.set(u"name"_qs, c.name);
            m.set(u"number"_qs, c.number);
            clients.push_back(std::move(m));
        }
        logon.lists.insert(u"mandantDtoList"_qs, std::move(clients));
        res.type = Result::Type::Single;
        res.records.push_back(std::move(logon));
        return res;
    }
    if (op == u"verifyConnection" && !account && !client) {
        res.type = Result::Type::Plain;
        res.plain = u"true"_qs;
        return res;
    }
    // Every other operation needs a matched data-access client.
    if (!client)
        throw SoapFault{u"Client"_qs, u"Unbekannte Operation: "_qs + op};

    if (op == u"getUebersichtVorgangExpByCriteria") {
        QDateTime from, to;
        // Only the criterion created BETWEEN is accepted. With several criteria the last one's
        // bounds win; with none, from stays invalid and every declaration is listed.
        for (const auto &c : req.criteria) {
            if (c.value(u"name"_qs) != u"created" || c.value(u"compareOperator"_qs) != u"BETWEEN")
                throw SoapFault{u"Client"_qs, u"Nicht unterstütztes Kriterium: "_qs
                                                  + c.value(u"name"_qs) + u" "_qs
                                                  + c.value(u"compareOperator"_qs)};
            from = parseTimestamp(c.value(u"valueTimestamp1"_qs));
            to = parseTimestamp(c.value(u"valueTimestamp2"_qs));
            if (!from.isValid() || !to.isValid())
                throw SoapFault{u"Client"_qs, u"Ungültiger Zeitstempel im Kriterium"_qs};
        }
        res.type = Result::Type::List;
        for (const DemoDeclaration &d : client->declarations) {
            // The upper bound is the start of the day after the period, so it is excluded.
            if (from.isValid() && (d.created < from || d.created >= to))
                continue;
            res.records.push_back(overviewRecord(d));
        }
        return res;
    }
    if (op == u"getExpDatWareByVorgang") {
        res.type = Result::Type::List;
        // An unknown id gives an empty list rather than a fault.
        if (const DemoDeclaration *d = find(*client, req))
            res.records = goodsRecords(*d);
        return res;
    }
    const bool known = op == u"getExpDatKopfByVorgang" || op == u"getLogbuchReport"
                       || op == u"getExpRelKopfByVorgang" || op == u"getExpNotKopfByVorgang";
    if (!known)
        throw SoapFault{u"Client"_qs, u"Unbekannte Operation: "_qs + op};
    const DemoDeclaration *d = find(*client, req);
    if (!d)
        return res; // nil: no such process
    const TKopf &k = d->node->rec;
    if (op == u"getExpDatKopfByVorgang") {
        res.type = Result::Type::Single;
        res.records.push_back(headerRecord(*d));
    } else if (op == u"getLogbuchReport") {
        // Without a logbook the result stays empty.
        if (k.LogFileExists) {
            res.type = Result::Type::Plain;
            res.plain = QString::fromLatin1(
                makeDemoPdf(u"Logbuch - Vorgang "_qs + QString::number(d->id), m_documentMiB)
                    .toBase64());
        }
    } else if (op == u"getExpRelKopfByVorgang") {
        if (k.Referenz.left(1) == u"1")
            res = documentRecord(u"ExpRelKopfDto"_qs, *d, u"Ausfuhrbegleitdokument"_qs,
                                 m_documentMiB);
    } else if (k.Referenz.mid(1, 1) == u"1") {
        res = documentRecord(u"ExpNotKopfDto"_qs, *d, u"Ausgangsvermerk"_qs, m_documentMiB);
    }
    return res;
}

QByteArray makeDemoPdf(const QString &line, int paddingMiB)
{
    QByteArray text;
    // toLatin1 turns characters outside Latin-1 into '?'. Parentheses and backslashes are escaped
    // because the text sits inside a PDF literal string.
    for (char c : line.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            text += '\\';
        text += c;
    }
    const QByteArray content = "BT /F1 16 Tf 72 770 Td (" + text + ") Tj ET\n";
    // Objects are numbered by their position, from 1, so references such as "2 0 R" and "/Root 1 0
    // R" depend on this order.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
        "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
            + "endstream",
    };
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Each object's byte offset is taken before it is written and listed in the xref table.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the fixed free head, so the table and /Size count one more than there are
    // objects, e.g. 6 for five objects.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype off : offsets)
        pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
           + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    // Readers ignore what follows the end marker; a comment line of filler keeps it a PDF.
    // Fresh letters throughout, so that packing the answer cannot shrink it.
    const qsizetype wanted = qsizetype(paddingMiB) * 1024 * 1024;
    // The two bytes are the '%' and the newline around the filler, so the result is exactly the
    // wanted size, e.g. 1048576 bytes for 1 MiB. A PDF already that large, or paddingMiB 0, gets
    // no filler.
    if (pdf.size() + 2 < wanted) {
        QByteArray filler(wanted - pdf.size() - 2, ' ');
        // The fixed start state makes the filler the same on every call.
        uint64_t state = 0x9E3779B97F4A7C15;
        for (char &c : filler) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // Each shift-and-xor step yields one letter from 'a' to 'z', taken as the state modulo
            // 26.
            c = char('a' + state % 26);
        }
        pdf += '%' + filler + '\n';
    }
    return pdf;
}
