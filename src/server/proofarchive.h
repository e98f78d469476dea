#pragma once

#include <QSet>
#include <QString>

class TKopf;

// The folder where the proofs of export (the "Ausfuhrnachweis" PDFs) are kept, looked at once:
// a declaration's proof counts as there when a non-empty file carries the name that
// "Dokumente nach Zeitraum" gives it. The stored creation time has minutes only, so any
// second of that minute matches; a declaration without creation time is matched by the
// process id, as its proof is named then.
class ProofArchive
{
public:
    ProofArchive() = default;
    explicit ProofArchive(const QString &folder);

    const QString &folder() const { return m_folder; }
    bool exists() const { return m_exists; }
    bool has(const TKopf &kopf) const;

private:
    QString m_folder;
    bool m_exists = false;
    QSet<QString> m_minutes;   // "dd_MM_yyyy HH_mm" of the files named by creation time
    QSet<QString> m_seconds;   // "dd_MM_yyyy HH_mm_ss" of the same files
    QSet<qint64> m_processIds; // files named by process id
};

// The creation time of `erstellt` as the documents name it, "dd_MM_yyyy HH_mm" or with "_ss"
// when the text carries seconds; empty when it is not a date and time.
QString proofNameTime(const QString &erstellt);
