#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class DeclarationDocument;
class QIODevice;
struct KopfNode;

// The CSV export: every declaration of the document in display order, hidden ones included,
// as Windows-1252 lines ending in CR LF.
QByteArray buildCsv(const DeclarationDocument &doc);

// Writes the export atomically; throws VelmaroError with a German text on failure, leaving
// an existing file untouched.
void writeCsvFile(const DeclarationDocument &doc, const QString &fileName);

// The same lines for exactly the given declarations, in the given order (for an export of
// what the window shows).
QByteArray buildCsv(const std::vector<const KopfNode *> &declarations);
void writeCsvFile(const std::vector<const KopfNode *> &declarations, const QString &fileName);
