#!/usr/bin/python3
"""Reads a .dbf file with an independent reader and prints what it sees as JSON:
the code page it derives from the language byte, the fields, the live rows and the deleted ones."""
import datetime
import json
import sys

import dbfread


def plain(value):
    if isinstance(value, (datetime.date, datetime.datetime)):
        return value.isoformat()
    return value


def main(path):
    table = dbfread.DBF(path, load=True, char_decode_errors="strict")
    print(json.dumps({
        "encoding": table.encoding,
        "fields": [[f.name, f.type, f.length, f.decimal_count] for f in table.fields],
        "records": [{k: plain(v) for k, v in r.items()} for r in table.records],
        "deleted": [{k: plain(v) for k, v in r.items()} for r in table.deleted],
    }, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
