#pragma once

#include <QByteArray>

class TKopf;
class TWare;
class TPackSt;

// The filled parts of one CSV line, appended as Windows-1252 bytes. A text goes between
// double quotes, a double quote inside it doubled; numbers are German with two decimals.
void appendKopfCsv(QByteArray &out, const TKopf &kopf);
void appendWareCsv(QByteArray &out, const TWare &ware);
void appendPackCsv(QByteArray &out, const TPackSt &pack);
