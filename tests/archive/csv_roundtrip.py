#!/usr/bin/env python3
"""Reads an archive CSV as a person's tools would and prints what they saw, one fact a line,
fields between tabs (a backslash escapes a tab, a line end or itself): whether it starts with a
byte-order mark, the rows as Python's csv module reads them (UTF-8 with the byte-order mark taken off), and the
cells of a workbook made from those rows the way a spreadsheet imports a CSV (a cell that reads
as a number becomes a number, any other stays its text) after openpyxl saved and read it again:
its type ("n" number, "s" text, "f" formula) and value."""
import csv
import io
import os
import re
import sys
import tempfile

import openpyxl

NUMBER = re.compile(r"^-?[0-9]+(\.[0-9]+)?$")


def line(*fields):
    """One fact: its fields between tabs, each escaped so that it cannot end the field or the line."""
    def esc(v):
        return str(v).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")
    sys.stdout.write("\t".join(esc(v) for v in fields) + "\n")


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    rows = list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline="")))
    wb = openpyxl.Workbook()
    ws = wb.active
    for row in rows:
        # openpyxl takes a text starting with "=" for a formula, as a spreadsheet does.
        ws.append([(float(c) if "." in c else int(c)) if NUMBER.match(c) else c for c in row])
    with tempfile.TemporaryDirectory() as d:
        book = os.path.join(d, "roundtrip.xlsx")
        wb.save(book)
        back = openpyxl.load_workbook(book).active
        sheet = [[(c.data_type, c.value) for c in r] for r in back.iter_rows()]
    line("bom", int(data.startswith(b"\xef\xbb\xbf")))
    for row in rows:
        line("row", *row)
    for r in sheet:
        line("sheet", *(f for t, v in r for f in (t, repr(v) if t == "n" else v)))


if __name__ == "__main__":
    main(sys.argv[1])
