#pragma once

class ByteSink;
class TKopf;
class TWare;
class TPackSt;

// The filled parts of one CSV line, appended as Windows-1252 bytes. A text goes between
// double quotes, a double quote inside it doubled; numbers are German with two decimals.
void appendKopfCsv(ByteSink &out, const TKopf &kopf);
void appendWareCsv(ByteSink &out, const TWare &ware);
void appendPackCsv(ByteSink &out, const TPackSt &pack);
