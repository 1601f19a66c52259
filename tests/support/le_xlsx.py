#!/usr/bin/python3
"""Dumps an .xlsx workbook as an independent reader sees it, for the tests of the export.

One line per cell that holds something:  C <tab> A1 <tab> type <tab> number format <tab> value
(type: s text, n number, d date, f formula, b boolean; dates as AAAA-MM-DD; in texts, control
characters and the backslash as \\xHH), and one line per
column with a width of its own:  W <tab> A <tab> width.
"""
import datetime
import re
import sys

import openpyxl

# A sheet reads "_xHHHH_" in a text as that one character (how the file carries control characters);
# openpyxl leaves it as it is.
ESCAPE = re.compile("_x([0-9A-Fa-f]{4})_")


def texto(valor):
    valor = ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), valor)
    # Control characters and the backslash as \xHH, so every cell stays on its line.
    return "".join(c if ord(c) >= 32 and c != "\\" else "\\x%02x" % ord(c) for c in valor)


livro = openpyxl.load_workbook(sys.argv[1])
folha = livro.worksheets[0]
print("S\t%s\t%d" % (folha.title, len(livro.worksheets)))
for linha in folha.iter_rows():
    for celula in linha:
        if celula.value is None:
            continue
        valor = celula.value
        if isinstance(valor, datetime.datetime):
            valor = valor.date().isoformat()
        elif isinstance(valor, float):
            valor = repr(valor)
        elif isinstance(valor, str):
            valor = texto(valor)
        print("C\t%s\t%s\t%s\t%s" % (celula.coordinate, celula.data_type, celula.number_format, valor))
for letra, dimensao in sorted(folha.column_dimensions.items()):
    if dimensao.customWidth and dimensao.width:
        print("W\t%s\t%s" % (letra, dimensao.width))
