#!/usr/bin/python3
# Reads a spreadsheet file back for the tests, as another program would, and prints it as JSON:
#   .xlsx through openpyxl (Debian's python3-openpyxl): each sheet's name, frozen cell, column widths,
#         whether the header is bold, and rows of typed cells {"t": none|int|float|str|date|datetime|bool};
#   .csv  through Python's csv module (';' separated, strict quoting): whether it starts with a BOM, and
#         rows of texts.
import csv
import datetime
import io
import json
import sys


def typed(value, number_format):
    if value is None:
        return {"t": "none", "v": None}
    if isinstance(value, bool):
        return {"t": "bool", "v": value}
    if isinstance(value, int):
        return {"t": "int", "v": value}
    if isinstance(value, float):
        return {"t": "float", "v": value}
    if isinstance(value, datetime.datetime):
        if "h" in number_format:
            return {"t": "datetime", "v": value.strftime("%Y-%m-%d %H:%M:%S")}
        return {"t": "date", "v": value.strftime("%Y-%m-%d")}
    # Control characters travel as _xHHHH_ (ECMA-376, ST_Xstring), which a spreadsheet decodes and
    # openpyxl leaves to its caller.
    from openpyxl.utils.escape import unescape
    return {"t": "str", "v": unescape(str(value))}


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        rows = [[typed(c.value, c.number_format) for c in row] for row in sheet.iter_rows()]
        widths = {k: v.width for k, v in sheet.column_dimensions.items()}
        bold = [bool(c.font and c.font.b) for c in next(sheet.iter_rows(max_row=1), [])]
        sheets.append({"name": sheet.title, "freeze": sheet.freeze_panes, "widths": widths,
                       "header_bold": bold, "rows": rows})
    return {"sheets": sheets}


def read_csv(path):
    raw = open(path, "rb").read()
    text = raw.decode("utf-8-sig")
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=";", strict=True))
    return {"bom": raw.startswith(b"\xef\xbb\xbf"), "rows": rows}


if __name__ == "__main__":
    path = sys.argv[1]
    json.dump(read_xlsx(path) if path.lower().endswith(".xlsx") else read_csv(path), sys.stdout,
              ensure_ascii=False)
