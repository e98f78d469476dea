// A known password typed into the login dialog and stored, then the logon, the document run,
// saving and exporting: afterwards the password is in no file of the home and output folders,
// in no message and in nothing the program printed, neither plain nor base64 nor hex.

#include "app/mainwindow.h"
#include "config/datafolders.h"
#include "config/optionkeys.h"
#include "config/options.h"
#include "dialogtestutil.h"
#include "files/declarationfile.h"
#include "samplegen/sampledata.h"
#include "jobtestutil.h"
#include "scripteddialogs.h"
#include "server/serveraccess.h"
#include "serverwindowtestutil.h"
#include "support/demoserverprocess.h"
#include "support/findpart.h"
#include "support/testutil.h"
#include "testpaths.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

// The captured output and the file mode are Unix means.
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

const QString kSecret = u"Tresor!Wort-8152"_qs;

// Every form in which the password could give itself away.
QList<QByteArray> tellTaleForms(const QString &secret)
{
    const QByteArray utf8 = secret.toUtf8();
    QList<QByteArray> forms = {
        utf8, QByteArray(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2),
        utf8.toHex(), utf8.toHex().toUpper(), QUrl::toPercentEncoding(secret)};
    // Inside a longer base64 text (a Basic header) the password starts at any of three byte
    // offsets; the characters that depend on its neighbours are left out.
    for (int shift = 0; shift < 3; ++shift) {
        const QByteArray b64 = QByteArray(QByteArray(shift, '\0') + utf8).toBase64();
        const qsizetype from = shift == 0 ? 0 : 4;
        forms << b64.mid(from, b64.size() - from - 4);
        forms << b64.mid(from, b64.size() - from - 4).replace('+', '-').replace('/', '_');
    }
    return forms;
}

QStringList findSecret(const QByteArray &haystack, const QString &where)
{
    QStringList found;
    for (const QByteArray &form : tellTaleForms(kSecret)) {
        if (haystack.contains(form))
            found << where + u": "_qs + QString::fromLatin1(form.toHex());
    }
    return found;
}

// Sends what this process writes to stdout and stderr into files for its lifetime.
class CapturedOutput
{
public:
    CapturedOutput(const QString &out, const QString &err)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_savedOut = dup(1);
        m_savedErr = dup(2);
        EXPECT_NE(std::freopen(QFile::encodeName(out).constData(), "w", stdout), nullptr);
        EXPECT_NE(std::freopen(QFile::encodeName(err).constData(), "w", stderr), nullptr);
    }
    ~CapturedOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(m_savedOut, 1);
        dup2(m_savedErr, 2);
        close(m_savedOut);
        close(m_savedErr);
    }

private:
    int m_savedOut = -1;
    int m_savedErr = -1;
};

QStringList g_logged;
std::mutex g_loggedMutex; // the worker threads of the server actions log as well

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    const std::lock_guard lock(g_loggedMutex);
    g_logged << text;
}

// Types the login with the known password and ticks "Anmeldedaten speichern".
int typeAndStoreLogin(QDialog &dialog)
{
    dialog.open();
    child<QLineEdit>(dialog, u"KorvanKunde"_qs)->setText(u"10001"_qs);
    child<QLineEdit>(dialog, u"KorvanUser"_qs)->setText(u"demo"_qs);
    child<QLineEdit>(dialog, u"KorvanPass"_qs)->setText(kSecret);
    child<QCheckBox>(dialog, u"NeverShow"_qs)->setChecked(true);
    QTest::mouseClick(child<QPushButton>(dialog, u"Button1"_qs), Qt::LeftButton);
    return dialog.result();
}

TEST(CredentialsAtRest, ThePasswordIsFoundNowhereAfterLogonSaveAndExport)
{
    // The search must be able to find it: a Basic header and a hex dump give it away.
    EXPECT_FALSE(findSecret("Authorization: Basic "
                                + QByteArray("demo@10001:" + kSecret.toUtf8()).toBase64(),
                            u"test"_qs)
                     .isEmpty());
    EXPECT_FALSE(findSecret("x" + kSecret.toUtf8().toHex() + "y", u"test"_qs).isEmpty());

    // The run-wide login lives on after the window; the next test logs on anew.
    const auto forgetLogin = qScopeGuard([] { clearLoginValues(); });
    IsolatedHome home;
    const QString outDir = home.path(u"ausgabe"_qs);
    ASSERT_TRUE(QDir().mkpath(outDir));
    const QString input = home.path(u"eingabe.vrq"_qs);
    {
        SampleOptions options;
        options.declarations = 4;
        DeclarationDocument doc;
        doc.replaceWith(makeSampleBatch(options));
        saveDeclarationFile(doc, input);
    }
    // The stand-in server knows its own accounts only: the logon is refused, which runs the
    // request and the error path with the password in hand.
    DemoServerProcess server({u"--declarations"_qs, u"3"_qs});
    ASSERT_GT(server.port(), 0);
    ASSERT_TRUE(initOptionsFile());
    setOptionValue(OptionKeys::KorvanHost, server.baseUrl());

    const QString stdoutFile = home.path(u"stdout.txt"_qs);
    const QString stderrFile = home.path(u"stderr.txt"_qs);
    ScriptedDialogs dialogs;
    {
        CapturedOutput output(stdoutFile, stderrFile);
        g_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        {
            TMainFrm window;
            window.show();
            // Logon with the typed and stored login.
            dialogs.dialogScripts = {choosePeriod(), typeAndStoreLogin};
            runAction(window, "acGetDaten");
            // Documents with the stored login, prefilled.
            dialogs.fileNames = {outDir};
            dialogs.dialogScripts = {choosePeriod(), confirmLogin};
            runAction(window, "acGetDocuments");
            // Open, save and export.
            dialogs.fileNames = {input, outDir + u"/meldungen.vrq"_qs, outDir + u"/export.csv"_qs};
            part<QAction>(window, "FileOpen1")->trigger();
            EXPECT_TRUE(finishLocalJob(window));
            part<QAction>(window, "FileSaveAs1")->trigger();
            EXPECT_TRUE(finishLocalJob(window));
            part<QAction>(window, "acFileExport")->trigger();
            EXPECT_TRUE(finishLocalJob(window));
        }
        qInstallMessageHandler(previous);
    }
    clearLoginValues();

    // The command line with the stored login: what it prints is searched as well.
    QStringList cliOutput;
    const QStringList cliRuns[] = {
        {u"fetch"_qs, u"--from"_qs, u"2024-01-01"_qs, u"--to"_qs, u"2024-01-31"_qs,
         outDir + u"/cli.vrq"_qs},
        {u"documents"_qs, u"--from"_qs, u"2024-01-01"_qs, u"--to"_qs, u"2024-01-31"_qs, outDir},
        {u"options"_qs, u"get"_qs, u"KorvanPass"_qs},
    };
    for (const QStringList &args : cliRuns) {
        QProcess cli;
        cli.start(QString::fromLocal8Bit(VELMARO_CLI), args);
        ASSERT_TRUE(cli.waitForFinished(60000)) << args.join(u' ').toStdString();
        cliOutput << QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
    }
    EXPECT_TRUE(cliOutput[0].contains(u"HTTP-Status 401"_qs)) << cliOutput[0].toStdString();

    // The login really was stored and the server was really asked.
    EXPECT_EQ(optionValue(OptionKeys::KorvanPass), kSecret);
    EXPECT_FALSE(ReadOption(OptionKeys::KorvanPass.name).isEmpty());
    EXPECT_TRUE(QFile::exists(outDir + u"/meldungen.vrq"_qs));
    EXPECT_TRUE(QFile::exists(outDir + u"/export.csv"_qs));
    EXPECT_EQ(dialogs.messages.size(), 2u);
    const QByteArray counts = server.stop();
    EXPECT_TRUE(counts.contains("logon 4")) << counts.toStdString();

    QStringList found;
    QDirIterator files(home.dir.path(), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    int searched = 0;
    while (files.hasNext()) {
        const QString name = files.next();
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        found << findSecret(file.readAll(), name);
        ++searched;
    }
    EXPECT_GE(searched, 5); // options, the input, the two outputs, the captured output
    for (const ScriptedDialogs::Shown &m : dialogs.messages)
        found << findSecret((m.heading + u'\n' + m.text).toUtf8(), u"Meldung"_qs);
    for (const QString &q : dialogs.questions)
        found << findSecret(q.toUtf8(), u"Frage"_qs);
    for (const QString &line : g_logged)
        found << findSecret(line.toUtf8(), u"Protokoll"_qs);
    for (const QString &text : cliOutput)
        found << findSecret(text.toUtf8(), u"velmaro-cli"_qs);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();

    struct stat info = {};
    ASSERT_EQ(stat(QFile::encodeName(optionsFileName()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

} // namespace

#endif // Q_OS_UNIX
