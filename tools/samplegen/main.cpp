// velmaro-samplegen: writes a declaration file of generated sample data.
#include "files/declarationfile.h"
#include "samplegen/sampledata.h"

#include <QCoreApplication>
#include <QTextStream>

// The exit code is 2 for a usage error, 1 when saving fails and 0 on success.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || args.contains(u"--help"_qs)) {
        QTextStream(stderr) << "Aufruf: velmaro-samplegen AUSGABE.vrq ANZAHL [SEED]\n";
        return 2;
    }
    SampleOptions options;
    // A count that isn't a number parses as 0, so no declarations are generated. An unparsable
    // seed likewise becomes 0.
    options.declarations = args[2].toInt();
    if (args.size() > 3)
        options.seed = args[3].toULongLong();
    DeclarationDocument doc;
    doc.replaceWith(makeSampleBatch(options));
    try {
        saveDeclarationFile(doc, args[1]);
    } catch (const VelmaroError &e) {
        QTextStream(stderr) << e.message() << '\n';
        return 1;
    }
    return 0;
}
