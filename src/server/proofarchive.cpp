/*
 * Turns a declaration's creation time into the time part of a proof's file name, and indexes a
 * proof folder once so that later checks are set lookups. The constructor reads the non-empty
 * proof PDFs and files each one under its minute and its second, or under its process id. has()
 * then picks the set to look in from how much of the time the declaration carries.
 */
#include "server/proofarchive.h"

#include "model/declarations.h"
#include "server/documents.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString proofNameTime(const QString &erstellt)
{
    static const QRegularExpression form(
        uR"(^(\d{1,2})\.(\d{1,2})\.(\d{4})\s+(\d{1,2}):(\d{2})(?::(\d{2}))?$)"_qs);
    const QRegularExpressionMatch m = form.match(erstellt.trimmed());
    if (!m.hasMatch())
        return QString();
    // Pads one-digit groups, so "5.3.2024 9:07" gives "05_03_2024 09_07"; the year goes in
    // unchanged.
    const auto two = [&m](int group) { return m.captured(group).rightJustified(2, u'0'); };
    QString text = two(1) + u'_' + two(2) + u'_' + m.captured(3) + u' ' + two(4) + u'_' + two(5);
    // Seconds are added only when the text has them, so "5.3.2024 9:07:30" gives "05_03_2024
    // 09_07_30".
    if (m.hasCaptured(6) && !m.captured(6).isEmpty())
        text += u'_' + m.captured(6);
    return text;
}

ProofArchive::ProofArchive(const QString &folder)
    : m_folder(folder)
{
    const QDir dir(folder);
    // An empty name counts as no folder, because a QDir on an empty path would mean the current
    // directory.
    m_exists = !folder.isEmpty() && dir.exists();
    if (!m_exists)
        return;
    const QString prefix = documentPrefix(DocumentKind::Ausfuhrnachweis);
    // A second copy of one run gets " (2)" and so on; it is the same kind of proof.
    static const QRegularExpression byTime(
        uR"(^(\d{2}_\d{2}_\d{4} \d{2}_\d{2})_(\d{2})(?: \(\d+\))?\.pdf$)"_qs,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression byProcess(uR"(^Vorgang (\d+)(?: \(\d+\))?\.pdf$)"_qs,
                                              QRegularExpression::CaseInsensitiveOption);
    const QFileInfoList files =
        dir.entryInfoList({prefix + u"*.pdf"_qs}, QDir::Files | QDir::Readable);
    for (const QFileInfo &file : files) {
        // An empty file stands for a document the server held without content.
        if (file.size() == 0)
            continue;
        const QString rest = file.fileName().mid(prefix.size());
        if (const QRegularExpressionMatch m = byTime.match(rest); m.hasMatch()) {
            // Each time-named file goes into both sets, so a minute-only query matches any second
            // of that minute.
            m_minutes.insert(m.captured(1));
            m_seconds.insert(m.captured(1) + u'_' + m.captured(2));
        } else if (const QRegularExpressionMatch p = byProcess.match(rest); p.hasMatch()) {
            m_processIds.insert(p.captured(1).toLongLong());
        }
    }
}

bool ProofArchive::has(const TKopf &kopf) const
{
    if (!m_exists)
        return false;
    const QString time = proofNameTime(kopf.erstellt);
    // With no readable time, only the process id can match, and id 0 never does.
    if (time.isEmpty())
        return kopf.VorgangsID != 0 && m_processIds.contains(kopf.VorgangsID);
    // Without seconds the text is exactly 16 characters ("dd_MM_yyyy HH_mm"), so anything longer
    // carries seconds.
    return time.size() > 16 ? m_seconds.contains(time) : m_minutes.contains(time);
}
