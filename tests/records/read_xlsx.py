#!/usr/bin/env python3
"""Reads a record workbook back and prints what a check needs as one JSON object:
sheet names, merged ranges, column widths, and for every cell of the used range the
text it shows, whether it holds a number, and its wrap and alignment."""
import json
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
    rows = []
    for r in range(1, ws.max_row + 1):
        cells = []
        for col in range(1, ws.max_column + 1):
            ref = "%s%d" % (get_column_letter(col), r)
            value = ws[ref].value
            cell = {"v": shown(ws[ref]), "number": isinstance(value, (int, float)) and not isinstance(value, bool)}
            cell.update(formats.get(ref, none))
            cells.append(cell)
        rows.append(cells)
    out = {
        "sheets": wb.sheetnames,
        "merged": sorted(str(r) for r in ws.merged_cells.ranges),
        "widths": widths,
        "max_row": ws.max_row,
        "max_column": ws.max_column,
        "rows": rows,
    }
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
