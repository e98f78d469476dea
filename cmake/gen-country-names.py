#!/usr/bin/env python3
"""Writes the table of German country names for the country codes (ISO 3166-1 alpha-2).

    gen-country-names.py ISO_3166-1.json DE.mo OUT.inc

The names come from Debian's iso-codes package: the JSON list of the countries and its German
message catalogue. The short common name ("Bolivien") is preferred to the official one
("Bolivien, Plurinationaler Staat") when the catalogue translates it; a name the catalogue
lacks stays English rather than leaving the code without a name.
"""
import json
import struct
import sys


def read_mo(path):
    """The messages of a GNU .mo catalogue as a dict (msgid -> msgstr)."""
    with open(path, 'rb') as f:
        data = f.read()
    magic = struct.unpack('<I', data[:4])[0]
    order = '<' if magic == 0x950412de else '>'
    if struct.unpack(order + 'I', data[:4])[0] != 0x950412de:
        sys.exit(f'{path}: keine gettext-Datei (.mo)')
    count, originals, translations = struct.unpack(order + '3I', data[8:20])
    messages = {}
    for i in range(count):
        olen, opos = struct.unpack(order + '2I', data[originals + 8 * i:originals + 8 * i + 8])
        tlen, tpos = struct.unpack(order + '2I',
                                   data[translations + 8 * i:translations + 8 * i + 8])
        msgid = data[opos:opos + olen].decode('utf-8')
        msgstr = data[tpos:tpos + tlen].decode('utf-8')
        if msgid and '\x00' not in msgid and msgstr:
            messages[msgid] = msgstr
    return messages


def cpp_string(text):
    out = []
    for ch in text:
        if ch in '"\\':
            out.append('\\' + ch)
        elif ord(ch) < 0x20:
            out.append('\\x%02x' % ord(ch))
        else:
            out.append(ch)
    return 'u"' + ''.join(out) + '"'


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    json_path, mo_path, out_path = sys.argv[1:]
    with open(json_path, encoding='utf-8') as f:
        countries = json.load(f)['3166-1']
    german = read_mo(mo_path)
    rows = []
    for entry in countries:
        code = entry['alpha_2']
        common = entry.get('common_name')
        if common and common in german:
            name = german[common]
        elif entry['name'] in german:
            name = german[entry['name']]
        else:
            name = common or entry['name']
        rows.append((code, name))
    if not any(code == 'CH' for code, _ in rows):
        sys.exit(f'{json_path}: keine Länderliste nach ISO 3166-1')
    rows.sort()
    lines = ['// Generated at build time by cmake/gen-country-names.py from iso-codes; '
             'do not edit.']
    lines += ['{u"%s", %s},' % (code, cpp_string(name)) for code, name in rows]
    text = '\n'.join(lines) + '\n'
    try:
        with open(out_path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(out_path, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    main()
