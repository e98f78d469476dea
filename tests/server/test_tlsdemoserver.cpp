// The logon over HTTPS against the stand-in server with certificates made here: only a
// certificate of the configured authority, valid now and for 127.0.0.1, is accepted, and a
// refused connection never carries the login to the server.

#include "config/optionkeys.h"
#include "config/options.h"
#include "server/serveraccess.h"
#include "soaptestsupport.h"
#include "support/demoserverprocess.h"
#include "support/testutil.h"
#include "support/wine.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

const QString kPassword = u"demo"_qs;

class LoginAsStored final : public ServerPrompts
{
public:
    bool askHost(QString &) override { return false; }
    bool askLogin(const KorvanLogin &prefill, KorvanLogin &runWide) override
    {
        runWide = prefill;
        return true;
    }
    std::optional<QString> chooseMandant(const QList<MandantEntry> &) override
    {
        return std::nullopt;
    }
};

// Runs openssl in `dir`; false when it fails.
bool openssl(const QString &dir, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(u"openssl"_qs, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << args.join(u' ').toStdString() << ": "
                      << p.readAll().toStdString();
        return false;
    }
    return true;
}

// A test authority and server certificates signed by it or by themselves.
class TestCertificates
{
public:
    TestCertificates()
    {
        const QString d = dir.path();
        QFile config(d + u"/ca.cnf"_qs);
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write("[ca]\ndefault_ca = test\n[test]\ndatabase = index.txt\nnew_certs_dir = .\n"
                     "serial = serial\ndefault_md = sha256\npolicy = any\ncopy_extensions = copy\n"
                     "unique_subject = no\n[any]\ncommonName = supplied\n");
        config.close();
        QFile(d + u"/index.txt"_qs).open(QIODevice::WriteOnly);
        QFile serial(d + u"/serial"_qs);
        if (!serial.open(QIODevice::WriteOnly))
            return;
        serial.write("01\n");
        serial.close();
        ok = openssl(d, {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs,
                         u"ec_paramgen_curve:prime256v1"_qs, u"-nodes"_qs, u"-days"_qs, u"2"_qs,
                         u"-subj"_qs, u"/CN=Velmaro Test-CA"_qs, u"-keyout"_qs, u"ca.key"_qs,
                         u"-out"_qs, u"ca.pem"_qs});
    }

    // A key and a certificate for `altName` (e.g. "IP:127.0.0.1"), signed by the test
    // authority for the given period (openssl's YYYYMMDDHHMMSSZ), or self-signed.
    bool make(const QString &name, const QString &altName, bool selfSigned,
              const QString &start = QString(), const QString &end = QString())
    {
        const QString d = dir.path();
        const QStringList newKey = {u"-newkey"_qs,
                                    u"ec"_qs,
                                    u"-pkeyopt"_qs,
                                    u"ec_paramgen_curve:prime256v1"_qs,
                                    u"-nodes"_qs,
                                    u"-subj"_qs,
                                    u"/CN=Velmaro Testserver"_qs,
                                    u"-addext"_qs,
                                    u"subjectAltName="_qs + altName,
                                    u"-keyout"_qs,
                                    name + u".key"_qs};
        if (selfSigned)
            return openssl(d, QStringList{u"req"_qs, u"-x509"_qs, u"-days"_qs, u"2"_qs} + newKey
                                  + QStringList{u"-out"_qs, name + u".pem"_qs});
        if (!openssl(d,
                     QStringList{u"req"_qs} + newKey + QStringList{u"-out"_qs, name + u".csr"_qs}))
            return false;
        QStringList sign = {u"ca"_qs,         u"-batch"_qs, u"-config"_qs,     u"ca.cnf"_qs,
                            u"-cert"_qs,      u"ca.pem"_qs, u"-keyfile"_qs,    u"ca.key"_qs,
                            u"-notext"_qs,    u"-in"_qs,    name + u".csr"_qs, u"-out"_qs,
                            name + u".pem"_qs};
        sign += start.isEmpty() ? QStringList{u"-days"_qs, u"2"_qs}
                                : QStringList{u"-startdate"_qs, start, u"-enddate"_qs, end};
        return openssl(d, sign);
    }
    QString path(const QString &file) const { return dir.filePath(file); }

    QTemporaryDir dir;
    bool ok = false;
};

TEST(TlsAgainstDemoServer, OnlyAValidCertificateOfTheConfiguredAuthorityIsAccepted)
{
    ensureApplication();
    TestCertificates certs;
    ASSERT_TRUE(certs.ok);
    ASSERT_TRUE(certs.make(u"gueltig"_qs, u"IP:127.0.0.1"_qs, false));
    ASSERT_TRUE(certs.make(u"selbst"_qs, u"IP:127.0.0.1"_qs, true));
    ASSERT_TRUE(certs.make(u"anderer"_qs, u"DNS:anderer.example"_qs, false));
    ASSERT_TRUE(certs.make(u"abgelaufen"_qs, u"IP:127.0.0.1"_qs, false, u"20200101000000Z"_qs,
                           u"20200201000000Z"_qs));

    const struct
    {
        const char *what;
        QString certificate;
        bool caConfigured;
        QString error; // empty: accepted
    } cases[] = {
        {"self-signed", u"selbst"_qs, true, u"nicht als vertrauenswürdig bestätigt"_qs},
        {"authority not configured", u"gueltig"_qs, false,
         u"nicht als vertrauenswürdig bestätigt"_qs},
        {"configured authority", u"gueltig"_qs, true, QString()},
        {"wrong host name", u"anderer"_qs, true, u"für einen anderen Servernamen ausgestellt"_qs},
        {"expired", u"abgelaufen"_qs, true, u"Das Zertifikat des Servers ist abgelaufen"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        IsolatedHome home;
        DemoServerProcess server({u"--declarations"_qs, u"2"_qs, u"--tls"_qs,
                                  certs.path(c.certificate + u".pem"_qs),
                                  certs.path(c.certificate + u".key"_qs)});
        ASSERT_GT(server.port(), 0);
        ASSERT_TRUE(storeDemoAccount(u"https://127.0.0.1:%1"_qs.arg(server.port()), kPassword));
        setOptionValue(OptionKeys::SoapCaFile,
                       c.caConfigured ? certs.path(u"ca.pem"_qs) : QString());

        LoginValues values;
        refreshLoginValues(values);
        LoginAsStored prompts;
        ServerAccess access(values, prompts);
        const QString error = errorOf([&] { access.GetIDataAccessServicePortType(); });
        const QByteArray counts = server.stop();
        if (c.error.isEmpty() && c.caConfigured && runningUnderWine()) {
            // Windows' TLS hands the configured authorities to the certificate check as a
            // PKCS#12 store without a key, which Wine (8, through GnuTLS) cannot import: there
            // the option has no effect and the connection is refused, never made unchecked. Should
            // Wine learn it, this row fails and belongs with the accepted ones again.
            EXPECT_TRUE(error.contains(u"nicht als vertrauenswürdig bestätigt"_qs))
                << error.toStdString();
            EXPECT_EQ(counts, QByteArray("COUNTS\nEND\n"));
        } else if (c.error.isEmpty()) {
            EXPECT_EQ(error, u"(kein Fehler)"_qs);
            EXPECT_EQ(counts, QByteArray("COUNTS\nlogon 1\nEND\n"));
        } else {
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
            EXPECT_TRUE(error.contains(u"https://127.0.0.1:%1"_qs.arg(server.port())))
                << error.toStdString();
            // The handshake failed before any request: the server never saw the login.
            EXPECT_EQ(counts, QByteArray("COUNTS\nEND\n"));
        }
    }
}

} // namespace
