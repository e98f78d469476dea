#pragma once

#include <QByteArray>
#include <QString>

class DeclarationDocument;
class QIODevice;

// The CSV export: every declaration of the document in display order, hidden ones included,
// as Windows-1252 lines ending in CR LF.
QByteArray buildCsv(const DeclarationDocument &doc);

// Writes the export atomically; throws VelmaroError with a German text on failure, leaving
// an existing file untouched.
void writeCsvFile(const DeclarationDocument &doc, const QString &fileName);
