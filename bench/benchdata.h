#pragma once

#include "model/declarationdocument.h"

#include <QString>

// 100,000 declarations with 3 goods items of 2 packages each (6 packages per declaration),
// built once per run.
const DeclarationDocument &largeDocument();
// The same document saved to a temporary file, written once per run.
const QString &largeFileName();
