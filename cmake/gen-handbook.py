#!/usr/bin/env python3
"""Makes the handbook shipped with the program from the user sections of the README.

    gen-handbook.py CMARK-GFM README.md OUT.html

The handbook is the README's opening paragraph and the sections named in SECTIONS, each with
its subsections, converted to HTML by cmark-gfm (GitHub's Markdown with tables). A section
that is missing fails the build, so a renamed heading never drops a chapter unnoticed.
"""
import html
import re
import subprocess
import sys

# Headings as they stand in the README, in the order of the handbook.
SECTIONS = [
    '## Das Programm `velmaro`',
    '## Kommandozeilenprogramm `velmaro-cli`',
    '### Installation unter Windows',
]

STYLE = """
body { font-family: sans-serif; }
h1 { font-size: x-large; }
h2 { font-size: large; margin-top: 18px; }
h3 { font-size: medium; margin-top: 14px; }
table { border-collapse: collapse; }
th, td { border: 1px solid #b0b0b0; padding: 3px; }
th { background-color: #e8e8e8; }
code { font-family: monospace; }
pre { background-color: #f4f4f4; }
"""


def heading_level(line):
    match = re.match(r'^(#{1,6}) ', line)
    return len(match.group(1)) if match else 0


def split_lines(text):
    """The README's lines, each with whether it lies inside a fenced code block."""
    inside = False
    for line in text.splitlines():
        if line.startswith('```'):
            inside = not inside
            yield line, True
            continue
        yield line, inside


def section(lines, heading):
    """The lines of one section: its heading up to the next heading of its level or above."""
    level = heading_level(heading)
    out = None
    for line, in_code in lines:
        if out is None:
            if not in_code and line.rstrip() == heading:
                out = [line]
            continue
        if not in_code and 0 < heading_level(line) <= level:
            break
        out.append(line)
    return out


def opening_paragraph(lines):
    """The first paragraph after the title: what the program is for."""
    out = []
    for line, _ in lines[1:]:
        if not line.strip():
            if out:
                break
            continue
        if heading_level(line):
            break
        out.append(line)
    return out


def slug(text):
    text = re.sub(r'<[^>]+>', '', text)
    text = html.unescape(text).lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.strip().replace(' ', '-')


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    cmark, readme, out_path = sys.argv[1:]
    with open(readme, encoding='utf-8') as f:
        lines = list(split_lines(f.read()))
    parts = ['\n'.join(opening_paragraph(lines))]
    for heading in SECTIONS:
        found = section(lines, heading)
        if not found:
            sys.exit(f'{readme}: der Abschnitt „{heading}“ fehlt; das Handbuch nennt ihn in '
                     'cmake/gen-handbook.py.')
        # Every chapter starts at level 2, whatever its level in the README.
        shift = heading_level(heading) - 2
        if shift:
            found = [line[shift:] if heading_level(line) and not in_code else line
                     for line, in_code in split_lines('\n'.join(found))]
        parts.append('\n'.join(found))
    markdown = '\n\n'.join(parts) + '\n'
    body = subprocess.run([cmark, '--extension', 'table', '--to', 'html'], input=markdown,
                          capture_output=True, text=True, check=True).stdout

    # The contents: each chapter with its sections, linked to anchors on the headings.
    chapters = []

    def anchor(match):
        level, inner = match.group(1), match.group(2)
        name = slug(inner)
        link = f'<a href="#{name}">{inner}</a>'
        if level == '2':
            chapters.append((link, []))
        elif chapters:
            chapters[-1][1].append(link)
        return f'<h{level} id="{name}"><a name="{name}"></a>{inner}</h{level}>'

    body = re.sub(r'<h([23])>(.*?)</h\1>', anchor, body)
    contents = ['<ul>']
    for link, sections in chapters:
        inner = ''.join(f'<li>{s}</li>' for s in sections)
        contents.append(f'<li>{link}' + (f'<ul>{inner}</ul>' if inner else '') + '</li>')
    contents.append('</ul>')
    page = ('<!DOCTYPE html>\n<html lang="de">\n<head>\n<meta charset="utf-8">\n'
            '<title>Velmaro – Handbuch</title>\n<style>' + STYLE + '</style>\n</head>\n<body>\n'
            '<h1>Velmaro – Handbuch</h1>\n<p><b>Inhalt</b></p>\n' + '\n'.join(contents) + '\n'
            + body + '</body>\n</html>\n')
    with open(out_path, 'w', encoding='utf-8') as f:
        f.write(page)


if __name__ == '__main__':
    main()
