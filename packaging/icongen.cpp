// velmaro-icongen: writes the program's icons into a folder at build time, as the hicolor
// theme lays them out (NxN/apps/velmaro.png, scalable/apps/velmaro.svg), plus velmaro.ico.

#include "desktop/appicon.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstdio>

namespace {

// The square sizes written as hicolor PNGs.
const int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Creates the parent folders first. Returns false on a failed open, a short write or a failed
// flush, so errors show up here and not when the file is closed.
bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Renders the icon at the given edge length and encodes it as PNG in memory.
QByteArray png(int size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    drawAppIcon(size).save(&buffer, "PNG");
    return bytes;
}

// ICO fields are little-endian: low byte first.
void appendLe16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xff)).append(char(v >> 8));
}

void appendLe32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// An .ico whose images are PNG files, which Windows reads since Vista.
QByteArray ico()
{
    // The subset of sizes placed in the .ico, in directory order.
    const int sizes[] = {16, 32, 48, 256};
    QList<QByteArray> images;
    for (const int s : sizes)
        images << png(s);
    QByteArray out;
    // Header: reserved 0, type 1 and the image count.
    appendLe16(out, 0);
    appendLe16(out, 1); // icon
    appendLe16(out, quint16(images.size()));
    // The images follow the 6-byte header and one 16-byte entry per image; with 4 images, the
    // first starts at 70.
    quint32 offset = quint32(6 + 16 * images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int s = sizes[i];
        // Width and height are single bytes, so 256 is written as 0.
        out.append(char(s >= 256 ? 0 : s)).append(char(s >= 256 ? 0 : s)); // 0 means 256
        // Colour count and reserved byte, both 0.
        out.append(char(0)).append(char(0));
        appendLe16(out, 1);  // colour planes
        appendLe16(out, 32); // bits per pixel
        appendLe32(out, quint32(images[i].size()));
        appendLe32(out, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &image : images)
        out += image;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: velmaro-icongen ZIELORDNER\n");
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (const int s : kSizes)
        ok = ok && writeFile(u"%1/hicolor/%2x%2/apps/velmaro.png"_qs.arg(target).arg(s), png(s));
    ok = ok && writeFile(target + u"/hicolor/scalable/apps/velmaro.svg"_qs, appIconSvg());
    ok = ok && writeFile(target + u"/velmaro.ico"_qs, ico());
    if (!ok)
        std::fprintf(stderr, "velmaro-icongen: %s konnte nicht beschrieben werden\n", argv[1]);
    return ok ? 0 : 1;
}
