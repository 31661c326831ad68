#!/usr/bin/env python3
"""The installer's pictures: the side picture of its welcome and finish pages (164 x 314) and
the header picture of its other pages (150 x 57), made from the same icon theme as the program's
icons: the archive picture with the program's lock over it.
Usage: make_installer_pictures.py OUT_FOLDER [THEME]"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res",
                                "tools"))
import make_resources as res  # noqa: E402


def picture(theme, name, size, source):
    path = os.path.join(theme, "%dx%d" % (source, source), "mimetypes", name + ".png")
    if not os.path.exists(path):
        path = os.path.join(theme, "%dx%d" % (source, source), "legacy", name + ".png")
    return res.scale(res.read_png(path), size)


def gradient(width, height, top, bottom):
    return [[tuple(round(t + (b - t) * y / (height - 1)) for t, b in zip(top, bottom))] * width
            for y in range(height)]


def main():
    out = sys.argv[1]
    theme = sys.argv[2] if len(sys.argv) > 2 else res.THEME
    os.makedirs(out, exist_ok=True)
    archive = picture(theme, "package-x-generic", 128, 512)
    lock = picture(theme, "dialog-password", 48, 48)

    side = gradient(164, 314, (38, 84, 124), (146, 186, 214))
    side = [list(line) for line in side]
    res.paste(side, archive, 18, 60)
    res.paste(side, lock, 98, 140)
    res.write_bmp(os.path.join(out, "installer-side.bmp"), side)

    header = [[(255, 255, 255)] * 150 for _ in range(57)]
    res.paste(header, picture(theme, "package-x-generic", 48, 512), 96, 4)
    res.paste(header, res.icon(theme, "dialog-password", 24), 122, 29)
    res.write_bmp(os.path.join(out, "installer-header.bmp"), header)


if __name__ == "__main__":
    main()
