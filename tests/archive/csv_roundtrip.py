#!/usr/bin/env python3
"""Reads an archive CSV as a person's tools would and prints what they saw as one JSON object:
the rows as Python's csv module reads them (UTF-8 with the byte-order mark taken off), and the
cells of a workbook made from those rows the way a spreadsheet imports a CSV (a cell that reads
as a number becomes a number, any other stays its text) after openpyxl saved and read it again:
its type ("n" number, "s" text, "f" formula) and value."""
import csv
import io
import json
import os
import re
import sys
import tempfile

import openpyxl

NUMBER = re.compile(r"^-?[0-9]+(\.[0-9]+)?$")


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
        sheet = [[{"t": c.data_type, "v": c.value} for c in r] for r in back.iter_rows()]
    print(json.dumps({"bom": data.startswith(b"\xef\xbb\xbf"), "rows": rows, "sheet": sheet}, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
