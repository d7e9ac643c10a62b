"""Writes the scan benchmark's drawing of another program: a DXF file made by ezdxf (R2013).

    ezdxf_scan_drawing.py OUT.dxf [MARKS OTHERS DECOYS]

MARKS annotation references of the five kinds (20,000 unless told), each with its attribute
and the program's XData record, 80% in model space and the rest in two paper layouts, among
OTHERS lines, circles, polylines and texts (200,000) on 20 layers, with DECOYS references
(1,000) that are not the program's: of another block's name, or of a kind's name without
attributes. The block definitions are the program's own: the attribute definition of the
kind (tag, prompt, default "-", preset, 2.5 high) and the kind's symbol. Everything is mixed
as a draughtsman's drawing grows, and the same arguments always give the same file.
"""

import math
import random
import sys

import ezdxf
from ezdxf.enums import TextEntityAlignment

# Block name, tag, prompt, attribute alignment and place: as the program defines its kinds.
KINDS = [
    ("Point_Elevation", "ELEV", "Elev:", TextEntityAlignment.MIDDLE_LEFT, (5.0, -3.75)),
    ("Pos_Information", "POSID", "PosID:", TextEntityAlignment.MIDDLE_CENTER, (0.0, 0.0)),
    ("Linye_Information", "LINYEID", "Linye:", TextEntityAlignment.MIDDLE_CENTER, (0.0, 0.0)),
    ("Custom_Information_01", "CUSTOM01", "Custom Info:", TextEntityAlignment.MIDDLE_CENTER,
     (0.0, -3.75)),
    ("Custom_Information_02", "CUSTOM02", "Custom Info:", TextEntityAlignment.MIDDLE_LEFT,
     (0.0, 0.0)),
]
PRESET = 8
HEIGHT = 2.5
LAYERS = ["L%02d" % i for i in range(20)]


def define_kind(doc, name, tag, prompt, align, at):
    block = doc.blocks.new(name)
    attdef = block.add_attdef(tag, at, "-", dxfattribs={"prompt": prompt, "height": HEIGHT,
                                                        "flags": PRESET})
    attdef.set_placement(at, align=align)
    if name == "Point_Elevation":
        block.add_line((3.75, 0), (13.75, 0))
        label = block.add_text("Elev.", height=2.5)
        label.set_placement((8.75, 2.5), align=TextEntityAlignment.MIDDLE_CENTER)
        block.add_circle((0, 0), 2.5)
        block.add_line((-2.5, 0), (2.5, 0))
        block.add_line((0, -2.5), (0, 2.5))
        hatch = block.add_hatch(color=256)
        for start, end in ((0, 90), (180, 270)):
            path = hatch.paths.add_edge_path()
            path.add_arc((0, 0), 2.5, start, end)
            a, b = math.radians(end), math.radians(start)
            path.add_line((2.5 * math.cos(a), 2.5 * math.sin(a)), (0, 0))
            path.add_line((0, 0), (2.5 * math.cos(b), 2.5 * math.sin(b)))
    elif name == "Pos_Information":
        block.add_circle((0, 0), 2.5)
    elif name == "Linye_Information":
        corners = [(-7.5, 3.75), (7.5, 3.75), (7.5, -3.75), (-7.5, -3.75)]
        for i in range(4):
            block.add_line(corners[i], corners[(i + 1) % 4])
    elif name == "Custom_Information_01":
        label = block.add_text("Custom", height=2.5)
        label.set_placement((0, 3.75), align=TextEntityAlignment.MIDDLE_CENTER)
        block.add_line((-10, 0), (10, 0))
    doc.appids.new("xDataOf" + name)


def main():
    out = sys.argv[1]
    marks, others, decoys = (int(a) for a in sys.argv[2:5]) if len(sys.argv) >= 5 else (
        20000, 200000, 1000)
    rng = random.Random(20131)
    doc = ezdxf.new("R2013")
    for i, name in enumerate(LAYERS):
        doc.layers.add(name, color=1 + i % 7)
    for kind in KINDS:
        define_kind(doc, *kind)
    title = doc.blocks.new("TITLE_MARK")
    title.add_attdef("SHEET", (0, 0), "A1", dxfattribs={"height": HEIGHT})
    title.add_circle((0, 0), 1.0)

    spaces = [doc.modelspace(), doc.layouts.get("Layout1"), doc.layouts.new("Layout2")]

    def space():
        # Four parts in five in model space, the rest in the two paper layouts.
        r = rng.random()
        return spaces[0] if r < 0.8 else spaces[1] if r < 0.9 else spaces[2]

    work = ["mark"] * marks + ["other"] * others + ["decoy"] * decoys
    rng.shuffle(work)
    made = 0
    for what in work:
        made += 1
        x, y = rng.uniform(0, 10000), rng.uniform(0, 10000)
        layer = {"layer": rng.choice(LAYERS)}
        target = space()
        if what == "other":
            shape = made % 4
            if shape == 0:
                target.add_line((x, y), (x + rng.uniform(-50, 50), y + rng.uniform(-50, 50)),
                                dxfattribs=layer)
            elif shape == 1:
                target.add_circle((x, y), rng.uniform(0.5, 20), dxfattribs=layer)
            elif shape == 2:
                points = [(x + 10 * k, y + rng.uniform(-5, 5)) for k in range(4)]
                target.add_lwpolyline(points, dxfattribs=layer)
            else:
                target.add_text("T%d" % made, height=2.5, dxfattribs=layer).set_placement((x, y))
        elif what == "mark":
            name, tag, _, align, at = KINDS[made % 5]
            z = round(rng.uniform(-10, 100), 3)
            value = ("%+.2f" % z) if name == "Point_Elevation" else "%s-%d" % (tag[0], made)
            ref = target.add_blockref(name, (x, y, z), dxfattribs=layer)
            attrib = ref.add_attrib(tag, value, (x + at[0], y + at[1], z),
                                    dxfattribs={"height": HEIGHT, "flags": PRESET,
                                                "layer": layer["layer"]})
            attrib.set_placement((x + at[0], y + at[1], z), align=align)
            ref.set_xdata("xDataOf" + name, [(1000, value), (1000, "note %d" % made),
                                             (1040, z * 0.5), (1071, made)])
        else:
            if made % 2:
                ref = target.add_blockref("TITLE_MARK", (x, y), dxfattribs=layer)
                ref.add_attrib("SHEET", "A%d" % (made % 5), (x, y))
            else:
                # A kind's name without its attribute: not one of the program's marks.
                target.add_blockref(KINDS[made % 5][0], (x, y), dxfattribs=layer)
    doc.saveas(out)


if __name__ == "__main__":
    main()
