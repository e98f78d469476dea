#pragma once

#include <QCollator>
#include <QString>
#include <QStringView>

#include <vector>

// Case-insensitive German collation. Strings of ASCII letters and digits only compare in
// the collation exactly as their lower-case ASCII forms do, which is much cheaper; mixed
// pairs go through the collator, so the order stays one consistent order. Each distinct text
// is compared only once, however often it occurs.
class TextRanker
{
public:
    TextRanker();

    // Rank per input text: texts the collation finds equal get equal ranks, and a smaller
    // rank sorts first.
    std::vector<int> rank(const std::vector<const QString *> &texts);

private:
    QCollator m_collator;
};

// Appends `text` as the ranker's German collation sees it at the letter level: letters in
// lower case, accents and umlauts dropped ("Ä" and "a" alike), "ß" as "ss". Control
// characters are left out, so a searched text cannot reach across a separator. Case, accents
// and "ß"/"ss" are the differences the collation weighs least; texts that differ only in them
// fold alike and so find each other in a search, as they stand together in a sorted column.
void appendCollationFolded(QStringView text, QString &out);
QString collationFolded(QStringView text);
