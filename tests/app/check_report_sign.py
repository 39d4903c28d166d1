#!/usr/bin/env python3
"""Checks the digest ("sign") of a report file (*.mrf) or a profile-settings
file (*.mcf), independently of the program's own code: standard library only
(zlib, hashlib).

Usage: check_report_sign.py FILE...
Exit status: 0 when every file's sign matches, 1 when one does not, 2 when a
file cannot be read as a report or profile (no zlib stream, no XML, no sign).

The file is one zlib stream of Windows-1251 XML text. The digest is the MD5,
as 32 upper-case hexadecimal digits, of these values concatenated:
  the root's division_shif and division_name attributes; then for every root
  child named exactly "rows", for each of its children (a row):
    its number attribute,
    the text of the first child of its osn_razlika element,
    and for each child in order: smetka -> val_col shif value sign tip,
    paragraf -> shif value sign address, razlika -> smetka val_col value tip.
Attribute and osn_razlika/sign look-ups ignore ASCII case; walks do not.
Attribute values and texts decode &lt; &gt; &quot; &amp; &apos; and numeric
references up to 255 to one byte; CDATA sections are raw, and sections that
follow each other directly form one text (a note holding "]]>" is written
split in two).

A file whose root element is named exactly "profile" is a profile-settings
file. Its digest is the MD5 of: every attribute value of the root in document
order; then for every root child named exactly "rows", for each row, for each
child of the row in order: paragraf -> shif name address sign, smetka -> shif
name address value_col sign smetki_id.
"""

import hashlib
import re
import sys
import zlib


class ReportError(Exception):
    pass


_REFERENCE = re.compile(rb"&(lt|gt|quot|amp|apos|#[0-9]+|#[xX][0-9A-Fa-f]+);")
_NAMED = {b"lt": b"<", b"gt": b">", b"quot": b'"', b"amp": b"&", b"apos": b"'"}
_ATTRIBUTE = re.compile(rb"\s*([^\s=/>?]+)\s*=\s*(?:\"([^\"]*)\"|'([^']*)')")
_NAME = re.compile(rb"[^\s/>=<?\"']+")
_BLANKS = b" \t\r\n"


def decode(text):
    def byte(match):
        name = match.group(1)
        if name in _NAMED:
            return _NAMED[name]
        value = int(name[2:], 16) if name[1:2] in (b"x", b"X") else int(name[1:])
        return bytes([value]) if value <= 255 else match.group(0)
    return _REFERENCE.sub(byte, text)


class Node:
    def __init__(self, name=None, cdata=None):
        self.name = name          # bytes; None for a CDATA section
        self.cdata = cdata        # bytes of a CDATA section
        self.attributes = []      # (name, value) in document order
        self.children = []
        self.text = b""

    def attribute(self, name):
        for key, value in self.attributes:
            if key.lower() == name.lower():
                return value
        return b""

    def element(self, name):
        for child in self.children:
            if child.name is not None and child.name.lower() == name.lower():
                return child
        return None

    def content(self):
        return self.cdata if self.name is None else self.text


def skip_misc(data, pos):
    while True:
        while pos < len(data) and data[pos] in _BLANKS:
            pos += 1
        for start, end in ((b"<!--", b"-->"), (b"<?", b"?>"), (b"<!DOCTYPE", b">")):
            if data.startswith(start, pos):
                found = data.find(end, pos)
                if found < 0:
                    raise ReportError("unterminated " + start.decode())
                pos = found + len(end)
                break
        else:
            return pos


def start_tag(data, pos):
    """Reads '<name attr="v" ...>' or '.../>' at pos; returns (node, empty, pos)."""
    match = _NAME.match(data, pos + 1)
    if not match:
        raise ReportError("element name expected at %d" % pos)
    node = Node(match.group(0))
    pos = match.end()
    while True:
        attribute = _ATTRIBUTE.match(data, pos)
        if not attribute:
            break
        raw = attribute.group(2) if attribute.group(2) is not None else attribute.group(3)
        node.attributes.append((attribute.group(1), decode(raw)))
        pos = attribute.end()
    while pos < len(data) and data[pos] in _BLANKS:
        pos += 1
    if data.startswith(b"/>", pos):
        return node, True, pos + 2
    if data.startswith(b">", pos):
        return node, False, pos + 1
    raise ReportError("bad tag of <%s> at %d" % (node.name.decode("latin-1"), pos))


def parse(data):
    pos = 0
    while pos < len(data) and data[pos] in _BLANKS:
        pos += 1
    pos = skip_misc(data, pos)
    if not data.startswith(b"<", pos):
        raise ReportError("no root element")
    root, empty, pos = start_tag(data, pos)
    stack = [] if empty else [(root, [])]
    last_cdata_end = -1
    while stack:
        node, texts = stack[-1]
        if pos >= len(data):
            raise ReportError("unclosed element " + node.name.decode("latin-1"))
        if data.startswith(b"</", pos):
            end = data.find(b">", pos)
            if end < 0 or data[pos + 2:end].strip().lower() != node.name.lower():
                raise ReportError("mismatched end tag at %d" % pos)
            if node.children:
                node.text = b"".join(t.strip(_BLANKS) for t in texts)
            else:
                node.text = b"".join(texts)
            stack.pop()
            pos = end + 1
        elif data.startswith(b"<![CDATA[", pos):
            end = data.find(b"]]>", pos + 9)
            if end < 0:
                raise ReportError("unterminated CDATA")
            text = data[pos + 9:end]
            if last_cdata_end == pos:
                node.children[-1].cdata += text
            else:
                node.children.append(Node(cdata=text))
            pos = end + 3
            last_cdata_end = pos
        elif data.startswith(b"<!--", pos) or data.startswith(b"<?", pos):
            end = data.find(b"-->" if data[pos + 1:pos + 2] == b"!" else b"?>", pos)
            if end < 0:
                raise ReportError("unterminated comment")
            pos = end + (3 if data[pos + 1:pos + 2] == b"!" else 2)
        elif data.startswith(b"<", pos):
            child, empty, pos = start_tag(data, pos)
            node.children.append(child)
            if not empty:
                stack.append((child, []))
        else:
            end = data.find(b"<", pos)
            end = len(data) if end < 0 else end
            texts.append(decode(data[pos:end]))
            pos = end
    if skip_misc(data, pos) != len(data):
        raise ReportError("text after the root element")
    return root


def report_digest(root):
    values = [root.attribute(b"division_shif"), root.attribute(b"division_name")]
    covered = {
        b"smetka": (b"val_col", b"shif", b"value", b"sign", b"tip"),
        b"paragraf": (b"shif", b"value", b"sign", b"address"),
        b"razlika": (b"smetka", b"val_col", b"value", b"tip"),
    }
    for rows in root.children:
        if rows.name != b"rows":
            continue
        for row in rows.children:
            if row.name is None:
                continue
            values.append(row.attribute(b"number"))
            note = row.element(b"osn_razlika")
            if note is not None and note.children:
                values.append(note.children[0].content())
            for item in row.children:
                for name in covered.get(item.name, ()):
                    values.append(item.attribute(name))
    return hashlib.md5(b"".join(values)).hexdigest().upper().encode("ascii")


def profile_digest(root):
    values = [value for _, value in root.attributes]
    covered = {
        b"paragraf": (b"shif", b"name", b"address", b"sign"),
        b"smetka": (b"shif", b"name", b"address", b"value_col", b"sign", b"smetki_id"),
    }
    for rows in root.children:
        if rows.name != b"rows":
            continue
        for row in rows.children:
            for item in row.children:
                for name in covered.get(item.name, ()):
                    values.append(item.attribute(name))
    return hashlib.md5(b"".join(values)).hexdigest().upper().encode("ascii")


def check(path):
    with open(path, "rb") as stream:
        packed = stream.read()
    try:
        inflater = zlib.decompressobj()
        text = inflater.decompress(packed)
        if not inflater.eof:
            raise ReportError("the zlib stream ends early")
    except zlib.error as error:
        raise ReportError("no zlib stream: %s" % error)
    root = parse(text)
    sign = root.element(b"sign")
    if sign is None:
        raise ReportError("no sign element")
    digest = profile_digest(root) if root.name == b"profile" else report_digest(root)
    return sign.text == digest, sign.text, digest


def main(paths):
    status = 0
    for path in paths:
        try:
            valid, stored, digest = check(path)
        except (OSError, ReportError) as error:
            print("%s: %s" % (path, error))
            return 2
        print("%s: %s (stored %s, computed %s)" % (
            path, "valid" if valid else "INVALID", stored.decode("latin-1"), digest.decode()))
        if not valid:
            status = 1
    return status


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
