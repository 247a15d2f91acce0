#!/usr/bin/env python3
"""Writes the demo issue's three module scores (modgen's text format).

The scores are checked in; run this again only to change the music:
    python3 compose.py   (writes theme.score, groove.score, hidden.score here)
"""

NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]


def note(n):
    """n counts semitones from C-1 (0) to B-3 (35)."""
    n = max(0, min(35, n))
    return f"{NAMES[n % 12]}{n // 12 + 1}"


# Chords as semitones from C-1: root, third, fifth.
CH = {"Am": (9, 12, 16), "F": (5, 9, 12), "C": (0, 4, 7), "G": (7, 11, 14),
      "Dm": (2, 5, 9), "E": (4, 8, 11), "Em": (4, 7, 11)}


class Song:
    def __init__(self, title):
        self.lines = [f"title {title}"]
        self.patterns = 0

    def instrument(self, text):
        self.lines.append("instrument " + text)

    def pattern(self, rows):
        """rows: dict row -> list of 4 cells (note, instrument, effect) or None."""
        self.lines.append(f"pattern {self.patterns}")
        for r in range(64):
            cells = rows.get(r)
            if not cells:
                continue
            out = []
            for c in cells:
                if c is None:
                    out.append("--- .. ...")
                else:
                    n, ins, fx = c
                    out.append(f"{note(n) if n is not None else '---'} "
                               f"{ins:02X} " if ins else f"{note(n) if n is not None else '---'} .. ")
                    out[-1] += fx or "..."
            self.lines.append(f"{r:02X} " + " | ".join(out))
        self.patterns += 1
        return self.patterns - 1

    def order(self, seq):
        self.lines.append("order " + " ".join(str(p) for p in seq))

    def text(self):
        return "\n".join(self.lines) + "\n"


def put(rows, r, ch, cell):
    rows.setdefault(r, [None, None, None, None])[ch] = cell


def drums(rows, style):
    for r in range(0, 64, 2):
        beat = r % 16
        if style >= 1 and beat in (0, 8) or (style >= 2 and beat == 14 and r % 32 == 30):
            put(rows, r, 2, (12, 4, "C30"))
        elif style >= 1 and beat in (4, 12):
            put(rows, r, 2, (12, 5, "C28"))
        elif style >= 1:
            put(rows, r, 2, (24, 6, "C10" if beat % 4 else "C18"))


def theme():
    s = Song("KOVA theme")
    s.instrument("1 lead wave=square cycle=32 volume=40")
    s.instrument("2 bass wave=saw cycle=64 decay=5000 length=9000 volume=56")
    s.instrument("3 pad wave=triangle cycle=32 volume=30")
    s.instrument("4 kick wave=kick length=3000 volume=64")
    s.instrument("5 snare wave=snare length=3000 volume=48")
    s.instrument("6 hat wave=hat length=900 volume=40")
    A = ["Am", "F", "C", "G"]
    B = ["Dm", "Am", "E", "Am"]
    # Melodies: (row, semitone) per 64-row pattern, over the chords above.
    melA = [(0, 21), (6, 24), (8, 28), (12, 26), (16, 24), (22, 21), (24, 24), (28, 28),
            (32, 31), (38, 28), (40, 26), (44, 24), (48, 26), (54, 23), (56, 19), (60, 23)]
    melA2 = [(0, 28), (4, 26), (6, 24), (8, 21), (16, 29), (20, 28), (22, 26), (24, 24),
             (32, 28), (36, 31), (40, 33), (44, 31), (48, 31), (52, 29), (56, 26), (60, 23)]
    melB = [(0, 26), (4, 29), (8, 33), (12, 29), (16, 28), (20, 24), (24, 21), (28, 24),
            (32, 28), (34, 26), (36, 28), (40, 32), (44, 28), (48, 33), (52, 28), (56, 24), (60, 21)]

    def section(chords, melody, drum_style, lead=True, arp=True):
        rows = {}
        for bar, name in enumerate(chords):
            root, third, fifth = CH[name]
            base = bar * 16
            put(rows, base, 1, (root, 2, None))
            put(rows, base + 6, 1, (root, 2, None))
            put(rows, base + 10, 1, (root + 12 if root + 12 < 24 else root, 2, None))
            put(rows, base + 12, 1, (fifth, 2, None))
            if arp:
                for k, r in enumerate(range(base, base + 16, 2)):
                    if r not in rows or rows[r][3] is None:
                        put(rows, r, 3, ((root, third, fifth)[k % 3] + 12, 3, "C20"))
        if lead:
            for r, n in melody:
                put(rows, r, 0, (n, 1, None))
        drums(rows, drum_style)
        return rows

    p_intro = s.pattern(section(A, [], 0, lead=False))
    p_a = s.pattern(section(A, melA, 1))
    p_a2 = s.pattern(section(A, melA2, 2))
    p_b = s.pattern(section(B, melB, 2))
    p_b2 = s.pattern(section(B, melA2, 1))
    p_break = s.pattern(section(A, [], 1, lead=False, arp=True))
    s.order([p_intro, p_a, p_a2, p_a, p_b, p_b2, p_b, p_break, p_a, p_a2])
    return s.text()


def groove():
    s = Song("Groove")
    s.instrument("1 pluck wave=saw cycle=32 decay=3000 length=6000 volume=44")
    s.instrument("2 bass wave=square cycle=64 decay=4000 length=8000 volume=52")
    s.instrument("3 bell wave=sine cycle=32 decay=6000 length=12000 volume=40")
    s.instrument("4 kick wave=kick length=3000 volume=64")
    s.instrument("5 snare wave=snare length=3000 volume=44")
    s.instrument("6 hat wave=hat length=900 volume=36")
    pats = []
    for variant, chords in enumerate([["Em", "C", "G", "Dm"], ["Am", "Em", "F", "G"]]):
        rows = {}
        for bar, name in enumerate(chords):
            root, third, fifth = CH[name]
            base = bar * 16
            for r in (0, 3, 6, 8, 11, 14):
                put(rows, base + r, 1, (root + (12 if r in (6, 14) else 0), 2, None))
            for k, r in enumerate((0, 4, 8, 12)):
                put(rows, base + r, 0, ((third, fifth, root + 12, fifth)[k] + 12, 1, None))
            put(rows, base + 2, 3, (fifth + 24, 3, "C18"))
        drums(rows, 2)
        pats.append(s.pattern(rows))
    s.order([pats[0], pats[0], pats[1], pats[0], pats[1], pats[1], pats[0], pats[1]])
    return s.text()


def hidden():
    s = Song("Hidden")
    s.instrument("1 stab wave=square cycle=16 decay=2500 length=5000 volume=48")
    s.instrument("2 bass wave=saw cycle=64 decay=3000 length=6000 volume=60")
    s.instrument("4 kick wave=kick length=3000 volume=64")
    s.instrument("5 snare wave=snare length=3000 volume=52")
    s.instrument("6 hat wave=hat length=900 volume=44")
    rows = {0: [None, None, None, (None, 0, "F05")]}
    for bar, name in enumerate(["Am", "Am", "F", "G"]):
        root, third, fifth = CH[name]
        base = bar * 16
        for r in range(0, 16, 2):
            put(rows, base + r, 1, (root + (12 if r % 4 == 2 else 0), 2, None))
        for r in (0, 6, 10):
            put(rows, base + r, 0, (root + 24 if root + 24 < 36 else root + 12, 1, None))
    for r in range(0, 64, 2):
        beat = r % 8
        put(rows, r, 2, (12, 4, "C30") if beat in (0, 4) else (24, 6, "C14"))
        if beat == 4:
            put(rows, r, 3, (12, 5, "C30"))
    p = s.pattern(rows)
    s.order([p] * 8)
    return s.text()


if __name__ == "__main__":
    for name, text in (("theme", theme()), ("groove", groove()), ("hidden", hidden())):
        with open(f"{name}.score", "w") as f:
            f.write(text)
