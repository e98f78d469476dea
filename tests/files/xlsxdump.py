#!/usr/bin/env python3
"""Reads an Excel file with openpyxl and prints what the export tests check as JSON: sheet
names, every cell's value, type and number format, frozen panes, auto filter, column widths.
Texts are given as a spreadsheet shows them: openpyxl leaves Excel's "_xHHHH_" escapes of
inline strings as they are, Excel reads each as the character HHHH."""
import datetime
import json
import re
import sys

import openpyxl

EXCEL_ESCAPE = re.compile("_x([0-9A-Fa-f]{4})_")


def cell_json(cell):
    value = cell.value
    if isinstance(value, datetime.datetime):
        kind, value = "date", value.strftime("%Y-%m-%d %H:%M:%S")
    elif isinstance(value, bool):
        kind = "bool"
    elif isinstance(value, (int, float)):
        kind, value = "number", float(value)
    elif value is None:
        kind = "empty"
    else:
        kind = "text"
        value = EXCEL_ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), value)
    return {"v": value, "t": kind, "f": cell.number_format, "i": cell.alignment.indent or 0}


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    out = {"sheets": book.sheetnames}
    for sheet in book.worksheets:
        out[sheet.title] = {
            "rows": [[cell_json(c) for c in row] for row in sheet.iter_rows()],
            "freeze": sheet.freeze_panes,
            "filter": sheet.auto_filter.ref,
            "widths": {k: d.width for k, d in sheet.column_dimensions.items() if d.width},
        }
    json.dump(out, sys.stdout, ensure_ascii=False)


main()
