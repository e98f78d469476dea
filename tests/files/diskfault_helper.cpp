// diskfault_helper loop WRITER FOLDER
//   saves versions 1, 0, 1, ... of WRITER into FOLDER until it is killed; prints "READY" first.
// diskfault_helper fullfs WRITER FOLDER OUT
//   (in a mount namespace of its own) mounts a small tmpfs on FOLDER, saves version 0, fills
//   the file system up to a few KiB and saves version 1. Writes to OUT: "before" and "after"
//   (the target's bytes), "entries" (FOLDER's entries apart from the filler), "message".
//   Exit code 3 when no tmpfs could be mounted.

#include "diskwriters.h"
#include "util/velmaroerror.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

#include <cstdio>
#include <cstring>

namespace {

QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(fehlt)");
}

bool writeAll(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

int fullFileSystem(const diskwriters::DiskWriter &writer, const QString &folder, const QString &out)
{
    if (mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=512k") != 0) {
        std::fprintf(stderr, "mount: %s\n", std::strerror(errno));
        return 3;
    }
    const QString target = QDir(folder).filePath(writer.fileName);
    writer.save(folder, 0);
    const QByteArray before = readAll(target);

    // Fill up, then give back a little: enough for a lock file, far too little for version 1.
    QFile filler(QDir(folder).filePath(u"filler"_qs));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 4;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    filler.resize(std::max<qint64>(0, filler.size() - 8192));

    QString message = u"(kein Fehler)"_qs;
    try {
        writer.save(folder, 1);
    } catch (const VelmaroError &e) {
        message = e.message();
    }
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                 | QDir::NoDotAndDotDot);
    entries.removeAll(u"filler"_qs);
    const bool ok = writeAll(out + u"/before"_qs, before)
                    && writeAll(out + u"/after"_qs, readAll(target))
                    && writeAll(out + u"/entries"_qs, entries.join(u'\n').toUtf8())
                    && writeAll(out + u"/message"_qs, message.toUtf8());
    return ok ? 0 : 5;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fputs("usage: diskfault_helper loop|fullfs WRITER FOLDER [OUT]\n", stderr);
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const diskwriters::DiskWriter *writer = diskwriters::find(QString::fromLocal8Bit(argv[2]));
    const QString folder = QString::fromLocal8Bit(argv[3]);
    if (!writer)
        return 2;
    try {
        if (mode == u"fullfs" && argc == 5)
            return fullFileSystem(*writer, folder, QString::fromLocal8Bit(argv[4]));
        if (mode == u"loop") {
            std::puts("READY");
            std::fflush(stdout);
            for (int version = 1;; version = 1 - version)
                writer->save(folder, version);
        }
    } catch (const VelmaroError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}
