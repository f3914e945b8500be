#!/usr/bin/env python3
"""Reads a record workbook back and prints what a check needs, one fact a line, fields between
tabs (a backslash escapes a tab, a line end or itself): the sheet names, the merged ranges, the
column widths, the used range, and for every cell of it the text it shows, whether it holds a
number, and its wrap and alignment."""
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.utils import get_column_letter

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


def raw_alignments(path):
    """Alignment of every written cell straight from the XML: openpyxl keeps no
    format for the covered cells of a merged range."""
    with zipfile.ZipFile(path) as z:
        styles = ET.fromstring(z.read("xl/styles.xml"))
        sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    xfs = []
    for xf in styles.find("m:cellXfs", NS).findall("m:xf", NS):
        a = xf.find("m:alignment", NS)
        a = a.attrib if a is not None else {}
        xfs.append({"wrap": a.get("wrapText") in ("1", "true"), "h": a.get("horizontal", ""),
                    "vert": a.get("vertical", "")})
    cells = {}
    for c in sheet.iter("{%s}c" % NS["m"]):
        cells[c.get("r")] = xfs[int(c.get("s", "0"))]
    return cells


def line(*fields):
    """One fact: its fields between tabs, each escaped so that it cannot end the field or the line."""
    def esc(v):
        return str(v).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")
    sys.stdout.write("\t".join(esc(v) for v in fields) + "\n")


def shown(cell):
    """The text a spreadsheet shows: a number through its format ("0", "0.000000"), text as it is."""
    value = cell.value
    if value is None or isinstance(value, str):
        return value
    fmt = cell.number_format
    if fmt == "0" or (fmt.startswith("0.") and set(fmt[2:]) == {"0"}):
        return "%.*f" % (max(len(fmt) - 2, 0), value)
    raise ValueError("number %r in %s with format %r" % (value, cell.coordinate, fmt))


def main(path):
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    widths = {}
    for letter, dim in ws.column_dimensions.items():
        if dim.width is not None:
            for col in range(dim.min or 1, (dim.max or dim.min or 1) + 1):
                widths[get_column_letter(col)] = dim.width
    formats = raw_alignments(path)
    none = {"wrap": False, "h": "", "vert": ""}
    for name in wb.sheetnames:
        line("sheet", name)
    for r in sorted(str(r) for r in ws.merged_cells.ranges):
        line("merged", r)
    for letter, width in sorted(widths.items()):
        line("width", letter, repr(width))
    line("size", ws.max_row, ws.max_column)
    for r in range(1, ws.max_row + 1):
        for col in range(1, ws.max_column + 1):
            ref = "%s%d" % (get_column_letter(col), r)
            value = ws[ref].value
            number = isinstance(value, (int, float)) and not isinstance(value, bool)
            kind = "empty" if value is None else "number" if number else "text"
            f = formats.get(ref, none)
            text = shown(ws[ref])
            line("cell", r, col, kind, int(f["wrap"]), f["h"], f["vert"], "" if text is None else text)

if __name__ == "__main__":
    main(sys.argv[1])
