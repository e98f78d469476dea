#pragma once

#include <QCollator>
#include <QString>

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
