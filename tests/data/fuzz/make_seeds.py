#!/usr/bin/python3
"""Writes the hand-made seed files of the table-file fuzz corpus into corpus/: well-formed register and
bank-rules tables, and the damaged variants the checks on opening must catch."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def table(fields, rows, version=3, lang=0x25, count=None, hdr=None, rowlen=None, eof=True, flag28=0):
    hl = 32 + 32 * len(fields) + 1
    rl = 1 + sum(f[2] for f in fields)
    b = bytearray(32)
    b[0] = version
    b[1:4] = bytes([124, 12, 15])
    struct.pack_into('<IHH', b, 4, len(rows) if count is None else count, hl if hdr is None else hdr,
                     rl if rowlen is None else rowlen)
    b[28] = flag28
    b[29] = lang
    for n, t, l, d in fields:
        dsc = bytearray(32)
        dsc[0:len(n)] = n.encode()
        dsc[11] = ord(t)
        dsc[16] = l
        dsc[17] = d
        b += dsc
    b += b'\r'
    for r in rows:
        assert len(r) == rl, (len(r), rl)
        b += r
    if eof:
        b += b'\x1a'
    return bytes(b)


CH = [('CMC7', 'C', 36, 0), ('COMP', 'C', 3, 0), ('BANCO', 'C', 3, 0), ('AGENCIA', 'C', 4, 0), ('C1', 'C', 1, 0),
      ('CONTA', 'C', 10, 0), ('C2', 'C', 1, 0), ('CHEQUE', 'C', 6, 0), ('C3', 'C', 1, 0), ('VALOR', 'N', 18, 8),
      ('DEPOSITO', 'D', 8, 0), ('INCLUSAO', 'D', 8, 0), ('EMITENTE', 'C', 60, 0)]
BC = [('BANCO', 'C', 4, 0), ('NOME', 'C', 20, 0), ('RAZAO', 'C', 10, 0), ('TAMANHO', 'N', 4, 0), ('DV', 'C', 1, 0)]


def chrow(cmc7, valor, dep, inc, emit, flag=b' '):
    return (flag + cmc7.ljust(36).encode('cp850') + b'001001' + b'1234' + b'5' + b'0012345678' + b'6' + b'123456'
            + b'7' + valor.rjust(18).encode() + dep.encode() + inc.encode() + emit.ljust(60).encode('cp850'))


def bcrow(b, n, r, t, dv, flag=b' '):
    return flag + b.ljust(4).encode() + n.ljust(20).encode('cp850') + r.ljust(10).encode() + t.rjust(4).encode() + dv.encode()


ONE = chrow('a', '1', '20240101', '20240101', 'e')
FILES = {
    'cheques_empty': table(CH, []),
    'cheques_rows': table(CH, [chrow('<00100123<0010001234>123456789012:', '1234.50000000', '20240305', '20240306',
                                     'Conceição'), chrow('x', '-5.00000000', '        ', '20240101', 'y', b'*'),
                               chrow('', 'abc', '2024133x', '00000000', '')]),
    'cheques_count_low': table(CH, [ONE] * 3, count=1),
    'cheques_count_huge': table(CH, [ONE], count=0xFFFFFFFF),
    'cheques_truncated_row': table(CH, [ONE], eof=False)[:-50],
    'cheques_flag28': table(CH, [ONE], flag28=1),
    'cheques_foxpro': table(CH, [ONE], version=0x30, lang=0x03),
    'cheques_unknown_driver': table(CH, [ONE], lang=0xF0),
    'bancos_empty': table(BC, []),
    'bancos_rows': table(BC, [bcrow('001', 'Banco do Brasil', '12', '4', 'S'), bcrow(' 001', 'x', '', '-999', 'N'),
                              bcrow('237', 'Bradesco', '', 'abcd', 's', b'*')]),
    'bancos_lang0': table(BC, [bcrow('001', 'Ação', '1', '1', 'S')], lang=0),
    'bancos_437': table(BC, [bcrow('001', 'Café', '1', '1', 'S')], lang=1),
    'bancos_zero_header': table(BC, [], hdr=0),
    'bancos_zero_row': table(BC, [], rowlen=0),
    'bancos_header_too_long': table(BC, [], hdr=0xFFFF),
    'bancos_row_too_short': table(BC, [], rowlen=5),
    'bancos_no_terminator': table(BC, [])[:-2] + b'\x00\x1a',
    'bancos_wrong_version': b'\x99' + table(BC, [])[1:],
    'bancos_tamanho_char': table(BC[:3] + [('TAMANHO', 'C', 4, 0), BC[4]], [bcrow('001', 'x', '', '12', 'S')]),
    'bancos_tamanho_large': table(BC[:3] + [('TAMANHO', 'N', 12, 0), BC[4]],
                                  [b' 001 ' + b' ' * 30 + b'          12S']),
    'bancos_missing_dv': table(BC[:4], [bcrow('001', 'x', '', '1', 'S')[:-1]]),
    'bancos_extra_field': table(BC + [('EXTRA', 'L', 1, 0)], [bcrow('001', 'x', '', '1', 'S') + b'T']),
    'short_header': table(BC, [])[:20],
    'only_version': b'\x03',
    'empty': b'',
    'text': b'hello world, not a table\n',
}

if __name__ == '__main__':
    os.makedirs(os.path.join(HERE, 'corpus'), exist_ok=True)
    for name, data in FILES.items():
        with open(os.path.join(HERE, 'corpus', name), 'wb') as f:
            f.write(data)
