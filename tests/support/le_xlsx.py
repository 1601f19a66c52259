#!/usr/bin/python3
"""Dumps an .xlsx workbook as an independent reader sees it, for the tests of the export.

One line per cell that holds something:  C <tab> A1 <tab> type <tab> number format <tab> value
(type: s text, n number, d date, f formula, b boolean; dates as AAAA-MM-DD), and one line per
column with a width of its own:  W <tab> A <tab> width.
"""
import datetime
import sys

import openpyxl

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
        print("C\t%s\t%s\t%s\t%s" % (celula.coordinate, celula.data_type, celula.number_format, valor))
for letra, dimensao in sorted(folha.column_dimensions.items()):
    if dimensao.customWidth and dimensao.width:
        print("W\t%s\t%s" % (letra, dimensao.width))
