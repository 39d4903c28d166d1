#!/usr/bin/env python3
"""Writes platform/text/codepage_tables.cpp: the fixed data of the text layer.

Run from the repository root: python3 platform/text/tablegen/make_text_tables.py
With --check it writes nothing and fails when the committed file differs from
what it would write, so the tables and their generator cannot drift apart.
The output is committed, so every build and every machine uses the same
tables whatever Unicode data its libraries carry. The data:

- byte -> UTF-16 tables of the single-byte code pages. Bytes a page leaves
  undefined map to U+0080..U+009F (for 0x80..0x9F, as Windows does) or to
  the private-use U+F700 + byte, so every page round-trips all 256 bytes;
- best-fit pairs: a character that a page lacks is written as the pair's
  base character when the page has that (accents dropped, compatibility
  forms unfolded, typographic quotes and dashes made plain, box-drawing
  lines made '-', '|' and '+');
- simple upper- and lower-case pairs of the Basic Multilingual Plane;
- collation weights of the Latin, Greek, Cyrillic, punctuation, symbol and
  fullwidth ranges: primary (16 bits), secondary (8), tertiary (8).
"""
import codecs
import os
import sys
import unicodedata as ud

CODE_PAGES = [437, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862, 863, 865,
              866, 869, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258]

# Ranges whose collation weights are listed; every other UTF-16 unit sorts
# after them in code order (the weights are made at run time).
WEIGHT_RANGES = [(0x0000, 0x0530), (0x1E00, 0x2000), (0x2000, 0x2C00), (0xFF00, 0xFFF0)]

# Georgian capitals (Mtavruli) and Cherokee small letters are recent case
# pairs that the system we stand in for did not map.
CASE_EXCLUDED = [(0x1C90, 0x1CBF), (0xAB70, 0xABBF), (0x13A0, 0x13F5), (0x13F8, 0x13FD),
                 (0x10D0, 0x10FF)]


def page_table(cp):
    table = []
    for b in range(256):
        try:
            table.append(ord(bytes([b]).decode('cp%d' % cp)))
        except UnicodeDecodeError:
            table.append(b if 0x80 <= b <= 0x9F else 0xF700 + b)
    return table


def is_mark(ch):
    return ud.combining(ch) != 0 or ud.category(ch) in ('Mn', 'Me')


# Letters without a decomposition that best-fit and collation treat as a
# base letter with a mark.
STROKE = 0xFFF1  # pseudo mark of the hand-made pairs
HAND_BASE = {
    'Đ': 'D', 'đ': 'd', 'Ł': 'L', 'ł': 'l', 'Ø': 'O', 'ø': 'o', 'Ħ': 'H', 'ħ': 'h',
    'Ŧ': 'T', 'ŧ': 't', 'ı': 'i', 'ƀ': 'b', 'Ɨ': 'I', 'ƶ': 'z', 'Ƶ': 'Z', 'ǥ': 'g', 'Ǥ': 'G',
    'Ð': 'D', 'ð': 'd', 'ĸ': 'k', 'ſ': 's',
}
# Collation only: letters sorted as a base letter with a difference of
# their own (best-fit leaves them '?').
COLLATION_BASE = {'Æ': 'A', 'æ': 'a', 'Œ': 'O', 'œ': 'o', 'ß': 's', 'ẞ': 'S', 'ς': 'σ'}

BEST_FIT_PLAIN = {}
for ch in '\u2018\u2019\u201A\u201B\u2032\u2035':
    BEST_FIT_PLAIN[ch] = "'"
for ch in '\u201C\u201D\u201E\u201F\u2033\u2036':
    BEST_FIT_PLAIN[ch] = '"'
for ch in '\u2010\u2011\u2012\u2013\u2014\u2015\u2212':
    BEST_FIT_PLAIN[ch] = '-'
BEST_FIT_PLAIN.update({'\u2026': '.', '\u00AB': '<', '\u2039': '<', '\u00BB': '>', '\u203A': '>',
                       '\u00A6': '|', '\u02C6': '^', '\u02DC': '~', '\u2044': '/', '\u2215': '/'})


def box_drawing_base(cp):
    name = ud.name(chr(cp), '')
    if 'HORIZONTAL' in name and 'VERTICAL' not in name and 'AND' not in name:
        return '-'
    if 'VERTICAL' in name and 'HORIZONTAL' not in name and 'AND' not in name:
        return '|'
    return '+'


def decompose(ch):
    """(base, marks, compat) or None."""
    if ch in HAND_BASE:
        return HAND_BASE[ch], (STROKE,), False
    d = ud.normalize('NFD', ch)
    if len(d) > 1 and all(is_mark(x) for x in d[1:]):
        return d[0], tuple(ord(x) for x in d[1:]), False
    k = ud.normalize('NFKD', ch)
    if k != ch and len(k) >= 1 and all(is_mark(x) for x in k[1:]) and not is_mark(k[0]):
        # A spacing accent (´ ¨ ¸) is a symbol of its own, not a blank.
        if len(k) > 1 and ud.category(k[0]) == 'Zs':
            return None
        return k[0], tuple(ord(x) for x in k[1:]), True
    return None


def best_fit_pairs(pages):
    repertoire = set()
    for table in pages.values():
        repertoire.update(table)
    pairs = {}
    for cp in range(0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        ch = chr(cp)
        base = None
        if ch in BEST_FIT_PLAIN:
            base = BEST_FIT_PLAIN[ch]
        elif 0x2500 <= cp <= 0x257F:
            base = box_drawing_base(cp)
        else:
            dec = decompose(ch)
            if dec:
                base = dec[0]
        if base and base != ch and ord(base) in repertoire:
            pairs[cp] = ord(base)
    return sorted(pairs.items())


def case_excluded(cp):
    return any(lo <= cp <= hi for lo, hi in CASE_EXCLUDED)


def case_pairs(upper):
    pairs = []
    for cp in range(0x10000):
        if 0xD800 <= cp <= 0xDFFF or case_excluded(cp):
            continue
        ch = chr(cp)
        mapped = ch.upper() if upper else ch.lower()
        if len(mapped) == 1 and mapped != ch and ord(mapped) < 0x10000 and not case_excluded(ord(mapped)):
            pairs.append((cp, ord(mapped)))
    return pairs


# ---- collation ---------------------------------------------------------------
ASCII_PUNCT = "'-!\"#$%&()*,./:;?@[\\]^_`{|}~+<=>"
CYRILLIC = 'а б в г ґ д ђ е є ж ѕ з и і й ј к л љ м н њ о п р с т ћ у ф х ц ч џ ш щ ъ ы ь э ю я'.split()
GROUP_CONTROL, GROUP_SPACE, GROUP_SYMBOL, GROUP_DIGIT, GROUP_LATIN, GROUP_GREEK, GROUP_CYRILLIC, GROUP_OTHER = range(8)


def listed(cp):
    return any(lo <= cp < hi for lo, hi in WEIGHT_RANGES)


def script_of(ch):
    name = ud.name(ch, '')
    if name.startswith('LATIN') or name.startswith('FULLWIDTH LATIN'):
        return GROUP_LATIN
    if name.startswith('GREEK') or name.startswith('COPTIC'):
        return GROUP_GREEK
    if name.startswith('CYRILLIC'):
        return GROUP_CYRILLIC
    return GROUP_OTHER


def base_key(ch):
    """The (group, order) of an undecomposed, lower-case base character."""
    cp = ord(ch)
    cat = ud.category(ch)
    if cat == 'Cc' or cat == 'Cn' or cat == 'Co' or cat == 'Cs':
        return (GROUP_CONTROL, cp)
    if cat == 'Zs':
        return (GROUP_SPACE, cp)
    if ch in ASCII_PUNCT:
        return (GROUP_SYMBOL, ASCII_PUNCT.index(ch))
    if cat == 'Nd' or (cat == 'No' and ud.digit(ch, None) is not None):
        return (GROUP_DIGIT, ud.digit(ch))
    if cat[0] in 'LM' and cat not in ('Lm', 'Mn', 'Me'):
        group = script_of(ch)
        if group == GROUP_LATIN and 'a' <= ch <= 'z':
            return (GROUP_LATIN, ord(ch) - ord('a'))
        if group == GROUP_LATIN:
            return (GROUP_LATIN, 100 + cp)
        if group == GROUP_GREEK and 'α' <= ch <= 'ω':
            return (GROUP_GREEK, ord(ch))
        if group == GROUP_GREEK:
            return (GROUP_GREEK, 0x10000 + cp)
        if group == GROUP_CYRILLIC and ch in CYRILLIC:
            return (GROUP_CYRILLIC, CYRILLIC.index(ch))
        if group == GROUP_CYRILLIC:
            return (GROUP_CYRILLIC, 100 + cp)
        return (GROUP_OTHER, cp)
    return (GROUP_SYMBOL, 1000 + cp)


def collation_parts(ch):
    """(base key, marks, tertiary) of one character."""
    compat = False
    marks = ()
    base = ch
    if ch in COLLATION_BASE:
        base, marks = COLLATION_BASE[ch], (STROKE + 1,)
    elif ch not in ('й', 'Й'):  # a letter of its own in Bulgarian and Russian
        dec = decompose(ch)
        if dec:
            base, marks, compat = dec
    upper = ud.category(ch) in ('Lu', 'Lt') or (base != base.lower() and ud.category(base) == 'Lu')
    lower = base.lower() if len(base.lower()) == 1 else base
    tertiary = (1 if upper else 0) + (2 if compat else 0)
    return base_key(lower), marks, tertiary


def collation_weights():
    parts = {}
    for lo, hi in WEIGHT_RANGES:
        for cp in range(lo, hi):
            parts[cp] = collation_parts(chr(cp))
    primaries = sorted({p[0] for p in parts.values()})
    primary_of = {key: i + 1 for i, key in enumerate(primaries)}
    mark_sets = sorted({p[1] for p in parts.values() if p[1]}, key=lambda m: (len(m), m))
    assert len(mark_sets) < 255, len(mark_sets)
    secondary_of = {m: i + 1 for i, m in enumerate(mark_sets)}
    weights = {}
    for cp, (key, marks, tertiary) in parts.items():
        secondary = secondary_of[marks] if marks else 0
        weights[cp] = (primary_of[key] << 16) | (secondary << 8) | tertiary
    unlisted = sum(1 for cp in range(0x10000) if not listed(cp))
    first_unlisted = len(primaries) + 1
    assert first_unlisted + unlisted <= 0xFFFF
    return weights, first_unlisted


def emit_array(out, ctype, name, values, per_line, fmt, exported=True):
    out.append('%sconst %s %s[] = {' % ('extern ' if exported else '', ctype, name))
    for i in range(0, len(values), per_line):
        out.append('    ' + ', '.join(fmt(v) for v in values[i:i + per_line]) + ',')
    out.append('};')


def main(root='.', check=False):
    pages = {cp: page_table(cp) for cp in CODE_PAGES}
    out = ['// Generated by platform/text/tablegen/make_text_tables.py; do not edit.',
           '// The layout of each table is described in platform/text/codepage_tables.h.',
           '#include "platform/text/codepage_tables.h"', '']
    weights, first_unlisted = collation_weights()
    out.append('namespace {')
    out.append('')
    for cp in CODE_PAGES:
        emit_array(out, 'char16_t', 'kCodePage%dToUnicode' % cp, pages[cp], 8, lambda v: '0x%04X' % v,
                   exported=False)
        out.append('')
    for lo, hi in WEIGHT_RANGES:
        emit_array(out, 'uint32_t', 'kWeights%04X' % lo, [weights[cp] for cp in range(lo, hi)], 6,
                   lambda v: '0x%08X' % v, exported=False)
        out.append('')
    out.append('}  // namespace')
    out.append('')
    out.append('extern const TSingleByteCodePage kSingleByteCodePages[] = {')
    for cp in CODE_PAGES:
        out.append('    {%d, kCodePage%dToUnicode},' % (cp, cp))
    out.append('};')
    out.append('extern const size_t kSingleByteCodePageCount = %d;' % len(CODE_PAGES))
    out.append('')
    for name, pairs in (('kBestFitPairs', best_fit_pairs(pages)),
                        ('kUpperCasePairs', case_pairs(True)),
                        ('kLowerCasePairs', case_pairs(False))):
        emit_array(out, 'TCharPair', name, pairs, 6, lambda p: '{0x%04X, 0x%04X}' % p)
        out.append('extern const size_t %sCount = %d;' % (name, len(pairs)))
        out.append('')
    out.append('extern const TWeightRange kWeightRanges[] = {')
    for lo, hi in WEIGHT_RANGES:
        out.append('    {0x%04X, 0x%04X, kWeights%04X},' % (lo, hi, lo))
    out.append('};')
    out.append('extern const size_t kWeightRangeCount = %d;' % len(WEIGHT_RANGES))
    out.append('extern const uint16_t kFirstUnlistedPrimary = %d;' % first_unlisted)
    text = '\n'.join(out) + '\n'
    target = os.path.join(root, 'platform/text/codepage_tables.cpp')
    if check:
        with open(target) as f:
            if f.read() != text:
                sys.exit('%s differs from what its generator writes; run '
                         'python3 platform/text/tablegen/make_text_tables.py' % target)
        return
    with open(target, 'w') as f:
        f.write(text)


if __name__ == '__main__':
    args = sys.argv[1:]
    check = '--check' in args
    roots = [a for a in args if a != '--check']
    main(roots[0] if roots else '.', check)
