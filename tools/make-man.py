#!/usr/bin/env python3
"""Makes a program's manual page from its template and the README's tables.

    tools/make-man.py --version V --source FILE.md [--source ...] TEMPLATE OUT.1

The options and keys tables are written once, in the Markdown files (the
README, docs/SNAPSHOT.md): a table marked with the comment line
`<!-- man: NAME -->` just above it is what a line `@TABLE NAME@` of the
template becomes, each row a tagged paragraph (the first cell the tag, in
bold where it is code). `@VERSION@` becomes the project's version and
`@DATE@` the date of the newest input (or of SOURCE_DATE_EPOCH, for
reproducible builds). Writes OUT.1 and OUT.1.gz (gzip -9n, as Debian
installs manual pages). A marked table that is missing or empty, a row that
is not two cells, or a character with no roff name here stops the build:
the page cannot silently drift from the README.
"""
import argparse
import datetime
import gzip
import os
import re
import sys
from pathlib import Path

MARKER = re.compile(r"^<!--\s*man:\s*(\S+)\s*-->\s*$")
PLACEHOLDER = re.compile(r"^@TABLE (\S+)@$")

# The non-ASCII characters of the tables, by their roff names.
ROFF_NAMES = {
    "°": r"\(de", "×": r"\(mu", "÷": r"\(di", "–": r"\(en", "—": r"\(em",
    "←": r"\(<-", "→": r"\(->", "↑": r"\(ua", "↓": r"\(da", "−": r"\-",
    "·": r"\(pc", "“": r"\(lq", "”": r"\(rq", "’": r"\(cq", "≤": r"\(<=", "≥": r"\(>=",
}


class ManError(Exception):
    pass


def marked_tables(sources):
    """NAME -> the rows (lists of cells) of the table marked NAME."""
    tables = {}
    for source in sources:
        lines = Path(source).read_text(encoding="utf-8").splitlines()
        for i, line in enumerate(lines):
            m = MARKER.match(line)
            if not m:
                continue
            rows = []
            for row in lines[i + 1:]:
                if not row.startswith("|"):
                    break
                rows.append(row)
            # The header and the |---| line are no entries.
            entries = [split_row(r, source) for r in rows[2:]]
            if not entries:
                raise ManError(f"{source}:{i + 1}: the table marked '{m.group(1)}' is missing or empty")
            tables[m.group(1)] = entries
    return tables


def split_row(row, source):
    cells = [c.strip() for c in re.split(r"(?<!\\)\|", row.strip())[1:-1]]
    if len(cells) != 2:
        raise ManError(f"{source}: a marked table's row is not two cells: {row}")
    return cells


def roff_text(text):
    """Plain Markdown text (outside code spans) as roff."""
    text = text.replace("\\|", "|").replace("\\", r"\e")
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\\fB\1\\fR", text)
    out = []
    for ch in text:
        if ord(ch) < 128:
            out.append(ch)
        elif ch in ROFF_NAMES:
            out.append(ROFF_NAMES[ch])
        else:
            raise ManError(f"no roff name for the character '{ch}' (U+{ord(ch):04X}) in: {text}")
    return "".join(out)


def roff_code(code):
    """A code span: bold, its minus signs as minus signs."""
    code = code.replace("\\|", "|").replace("\\", r"\e").replace("-", r"\-")
    return r"\fB" + code + r"\fR"


def roff_inline(text):
    parts = re.split(r"`([^`]*)`", text)
    # Even parts are text, odd parts code.
    line = "".join(roff_code(p) if i % 2 else roff_text(p) for i, p in enumerate(parts))
    return "\\&" + line if line[:1] in (".", "'") else line


def roff_table(rows):
    out = []
    for tag, description in rows:
        out += [".TP", roff_inline(tag), roff_inline(description)]
    return out


def page_date(inputs):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    stamp = int(epoch) if epoch else max(int(Path(p).stat().st_mtime) for p in inputs)
    return datetime.datetime.fromtimestamp(stamp, datetime.timezone.utc).strftime("%Y-%m-%d")


def make_page(template, sources, version):
    tables = marked_tables(sources)
    out = []
    for number, line in enumerate(Path(template).read_text(encoding="utf-8").splitlines(), 1):
        m = PLACEHOLDER.match(line)
        if m:
            if m.group(1) not in tables:
                raise ManError(f"{template}:{number}: no table marked '{m.group(1)}' in {', '.join(sources)}")
            out += roff_table(tables[m.group(1)])
        else:
            out.append(line.replace("@VERSION@", version).replace("@DATE@", page_date([template, *sources])))
    return "\n".join(out) + "\n"


def write_atomically(path, data):
    tmp = path.with_name(path.name + ".tmp")
    tmp.write_bytes(data)
    tmp.replace(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--source", action="append", required=True)
    parser.add_argument("template")
    parser.add_argument("output", type=Path)
    args = parser.parse_args()
    try:
        page = make_page(args.template, args.source, args.version).encode("ascii")
    except ManError as e:
        sys.exit(f"make-man: {e}")
    write_atomically(args.output, page)
    # No name and no time stamp in the gzip header, as gzip -9n writes it.
    compressed = gzip.compress(page, compresslevel=9, mtime=0)
    write_atomically(args.output.with_name(args.output.name + ".gz"), compressed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
