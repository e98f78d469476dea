#pragma once

#include "files/xlsxexport.h"
#include "stats/statistics.h"

// The statistics of one selection as the Excel export's sheet "Auswertung" takes them: group
// rows in the given order, each followed by its detail rows, with numeric values.
XlsxStatistics statisticsForXlsx(const std::vector<StatRow> &rows, const StatSelection &selection);
