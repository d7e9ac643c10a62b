#!/usr/bin/env python3
"""Draws the program's pictures (window icon, mouse cursor, the results tree's pictures) as
XPM files beside this script. Run it again after changing a drawing; the XPM files are kept
in the repository and compiled into the program as resources."""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[' '] * size for _ in range(size)]  # ' ' is transparent

    def put(self, x, y, c):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge:
                    self.put(x, y, c)
                elif fill:
                    self.put(x, y, fill)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def polygon(self, points, c, outline=None):
        ys = [p[1] for p in points]
        for y in range(math.floor(min(ys)), math.ceil(max(ys)) + 1):
            yc = y + 0.5
            xs = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay <= yc < by) or (by <= yc < ay):
                    xs.append(ax + (yc - ay) * (bx - ax) / (by - ay))
            xs.sort()
            # With an outline the fill reaches under it, so that no gap opens between them.
            grow = 0.5 if outline else 0.0
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(math.ceil(a - 0.5 - grow), math.floor(b - 0.5 + grow) + 1):
                    self.put(x, y, c)
        if outline:
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                self.line(round(ax), round(ay), round(bx), round(by), outline)

    def disc(self, cx, cy, r, c):
        for y in range(self.size):
            for x in range(self.size):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def write(self, name, colours):
        used = sorted({c for row in self.px for c in row})
        lines = ['/* XPM */', f'static const char *{name}[] = {{',
                 f'"{self.size} {self.size} {len(used)} 1",']
        for c in used:
            lines.append(f'"{c} c {colours[c]}",')
        for i, row in enumerate(self.px):
            lines.append('"' + ''.join(row) + '"' + (',' if i + 1 < self.size else ''))
        lines.append('};')
        with open(os.path.join(HERE, name + '.xpm'), 'w') as f:
            f.write('\n'.join(lines) + '\n')


COLOURS = {' ': 'None', 'k': '#000000', 'w': '#FFFFFF', 'b': '#1F5FBF', 'l': '#BFD7F2',
           'r': '#C00000', 'g': '#808080', 'y': '#F2D24B', 'o': '#E07000', 'p': '#FFFDE8'}


def level_mark(c, cx, top, half, height, fill, outline):
    """The level mark of an elevation block: a triangle standing on its point."""
    c.polygon([(cx - half, top), (cx + half, top), (cx, top + height)], fill, outline)


def icon():
    c = Canvas(32)
    c.rect(1, 1, 30, 30, 'b', 'p')
    c.rect(2, 2, 29, 29, 'l')
    # the ground line and a level mark standing on it, with its value above
    c.line(4, 25, 27, 25, 'k')
    level_mark(c, 16, 14, 7, 10, 'y', 'k')
    c.line(9, 13, 23, 13, 'k')
    for x in (10, 12, 14, 17, 19, 21):
        c.line(x, 6, x, 10, 'r')
    c.line(10, 6, 14, 6, 'r')
    c.line(17, 8, 21, 8, 'r')
    c.write('pinmark_icon', COLOURS)


def cursor():
    c = Canvas(32)
    arrow = [(0, 0), (0, 17), (4, 13), (7, 20), (10, 19), (7, 12), (12, 12)]
    c.polygon(arrow, 'k', 'w')
    c.polygon([(1, 2), (1, 14), (4, 11), (7, 18), (8, 17.5), (5.5, 10.5), (9.5, 10.5)], 'k')
    # a small level mark beside the arrow: this window places marks
    level_mark(c, 20, 20, 6, 8, 'y', 'k')
    c.line(13, 19, 27, 19, 'k')
    c.write('pinmark_cursor', COLOURS)


def drawing_picture():
    c = Canvas(16)
    c.polygon([(2, 1), (10, 1), (14, 5), (14, 15), (2, 15)], 'w', 'k')
    c.line(10, 1, 10, 5, 'k')
    c.line(10, 5, 14, 5, 'k')
    c.line(4, 8, 11, 8, 'b')
    c.line(4, 10, 11, 10, 'b')
    c.line(4, 12, 9, 12, 'b')
    c.write('tree_drawing', COLOURS)


def layout_picture():
    c = Canvas(16)
    c.rect(0, 3, 15, 13, 'k', 'w')
    c.rect(2, 5, 13, 11, 'g')
    c.rect(9, 9, 13, 11, 'o', 'o')
    c.write('tree_layout', COLOURS)


def block_picture():
    c = Canvas(16)
    c.line(1, 13, 14, 13, 'k')
    level_mark(c, 8, 6, 5, 7, 'y', 'k')
    c.line(2, 5, 14, 5, 'k')
    c.line(3, 1, 12, 1, 'r')
    c.line(3, 3, 12, 3, 'r')
    c.write('tree_block', COLOURS)


if __name__ == '__main__':
    icon()
    cursor()
    drawing_picture()
    layout_picture()
    block_picture()
