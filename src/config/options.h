#pragma once

#include "config/optionkeys.h"

#include <QString>
#include <QStringView>

// options.xml in DatenPath: the options are the child elements of the first "Program" element
// below the root, the element name being the key and its text content the value. Nothing is
// cached; every read parses the file and every write loads, changes and saves it whole.
//
// A save keeps the declaration, comments, processing instructions, white space (line ends
// included), a byte-order mark and the file's encoding. Markup is written in one form, so a
// few spellings change on the first save: attribute values get double quotes, "<a></a>"
// becomes "<a/>", character references become the characters, ">" in text becomes "&gt;".

// DatenPath() + "options.xml".
QString optionsFileName();

// The value of the first option whose name matches `key` (A-Z compared case-insensitively),
// or the empty string when there is none. Throws VelmaroError naming the file when it is
// missing, unreadable, not well-formed or holds no "Program" element below its root.
QString ReadOption(QStringView key);

// Replaces the whole content of the first matching option by `value` as one text (an empty
// value leaves an empty element), or appends a new element named exactly `key` as the last
// child of "Program". The load-change-save runs under a lock file so concurrent writers in
// other processes do not lose each other's keys; the save replaces the file atomically and
// leaves it readable by its owner only. Throws VelmaroError and changes nothing when the file
// cannot be read as above, `key` is not a valid element name, or `value` holds characters
// that XML or the file's encoding cannot carry.
void WriteOption(QStringView key, QStringView value);

// Creates a minimal options file (a root element holding an empty "Program") when none
// exists, creating the data folder as needed; true when a file was created.
bool initOptionsFile();

// Through the key table: a scrambled option is unscrambled, and a missing or empty option
// gives the table's default.
QString optionValue(const OptionKey &key);
// Through the key table: a scrambled option is stored in scrambled form (the empty value
// included); throws VelmaroError for a credential that cannot be stored unchanged.
void setOptionValue(const OptionKey &key, const QString &value);
