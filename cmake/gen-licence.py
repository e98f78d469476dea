#!/usr/bin/env python3
"""Writes the licence file of one shipped library.

    gen-licence.py OUT.txt NAME COPYRIGHT-FILE

The file is the Debian copyright file of the library's package (the Windows build takes its
libraries from the same Debian source packages) followed by the full text of every licence
that file refers to in /usr/share/common-licenses.
"""
import os
import re
import sys

COMMON = '/usr/share/common-licenses'


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    out_path, name, copyright_path = sys.argv[1:]
    with open(copyright_path, encoding='utf-8', errors='replace') as f:
        copyright_text = f.read()
    referred = []
    for match in re.finditer(re.escape(COMMON) + r'/([A-Za-z0-9.+-]+)', copyright_text):
        licence = match.group(1).rstrip('.')
        if licence not in referred and os.path.isfile(os.path.join(COMMON, licence)):
            referred.append(licence)
    rule = '=' * 78
    parts = [f'{name}\n{rule}\nQuelle: {copyright_path}\n{rule}\n\n{copyright_text}']
    for licence in referred:
        path = os.path.join(COMMON, licence)
        with open(path, encoding='utf-8', errors='replace') as f:
            parts.append(f'\n{rule}\n{path}\n{rule}\n\n{f.read()}')
    with open(out_path, 'w', encoding='utf-8') as f:
        f.write(''.join(parts))


if __name__ == '__main__':
    main()
