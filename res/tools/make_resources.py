#!/usr/bin/env python3
"""Writes the program's pictures, clips and sound into one folder for the resource compiler.

Pictures come from the Adwaita icon theme (Debian package adwaita-icon-theme; see
res/ICONS-LICENSE.txt): each PNG is decoded here, scaled by area averaging where the theme has no
image of the wanted size, and composed onto the background its control paints. The two clips are
drawn from the same pictures and stored as RLE8 AVI files with the 'mrle' handler, which the
animation control plays on every Windows version; the sound is synthesised. Standard library only.

Usage: make_resources.py <output folder> [<icon theme folder>]
"""
import math
import os
import struct
import sys
import zlib

THEME = "/usr/share/icons/Adwaita"

# Background colours the pictures are composed onto: the main window's brush behind the toolbar,
# the tree view's white behind the tree images, the dialog face behind the clips (the animation
# control makes the first pixel's colour transparent anyway).
TOOLBAR_BACK = (214, 211, 206)
TREE_BACK = (255, 255, 255)
CLIP_BACK = (240, 240, 240)


def read_png(path):
    """RGBA rows of an 8-bit RGBA or RGB, non-interlaced PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat = 8, b""
    width = height = colour = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(path + ": unsupported PNG layout")
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 0xFF
        rows.append([tuple(line[x:x + channels]) + ((255,) if channels == 3 else ())
                     for x in range(0, stride, channels)])
        prev = line
    return rows


def scale(rows, size):
    """Area-average scaling to size x size, with colours weighted by their alpha."""
    src = len(rows)
    if src == size:
        return rows
    out = []
    f = src / size
    for oy in range(size):
        line = []
        for ox in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            y0, y1, x0, x1 = oy * f, (oy + 1) * f, ox * f, (ox + 1) * f
            for sy in range(int(y0), min(src, math.ceil(y1))):
                wy = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(src, math.ceil(x1))):
                    w = wy * (min(x1, sx + 1) - max(x0, sx))
                    r, g, b, a = rows[sy][sx]
                    acc[0] += r * a * w
                    acc[1] += g * a * w
                    acc[2] += b * a * w
                    acc[3] += a * w
            area = f * f
            if acc[3] > 0:
                line.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]),
                             round(acc[2] / acc[3]), round(acc[3] / area)))
            else:
                line.append((0, 0, 0, 0))
        out.append(line)
    return out


def icon(theme, name, size):
    """The theme's picture `name` at `size`, from the nearest size the theme has."""
    for folder in ("places", "devices", "mimetypes", "legacy", "status", "apps", "actions"):
        exact = os.path.join(theme, "%dx%d" % (size, size), folder, name + ".png")
        if os.path.exists(exact):
            return read_png(exact)
    for source in (48, 64, 96, 256, 32):
        for folder in ("places", "devices", "mimetypes", "legacy", "status"):
            path = os.path.join(theme, "%dx%d" % (source, source), folder, name + ".png")
            if os.path.exists(path):
                return scale(read_png(path), size)
    raise FileNotFoundError(name)


def compose(rows, back):
    """RGB rows with the picture laid over a solid background."""
    out = []
    for line in rows:
        out.append([tuple((c * a + k * (255 - a)) // 255 for c, k in zip(px[:3], back))
                    for px, a in ((px, px[3]) for px in line)])
    return out


def write_bmp(path, rgb_rows):
    """24-bit bottom-up BMP."""
    height, width = len(rgb_rows), len(rgb_rows[0])
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for line in reversed(rgb_rows):
        row = bytearray()
        for r, g, b in line:
            row += bytes((b, g, r))
        pixels += row + bytes(stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 54))
        f.write(header + pixels)


def write_ico(path, images):
    """ICO of 32-bit BGRA images (one per size) with their AND masks."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for rows in images:
        size = len(rows)
        xor = bytearray()
        mask = bytearray()
        mask_stride = ((size + 31) // 32) * 4
        for line in reversed(rows):
            bits = bytearray(mask_stride)
            for x, (r, g, b, a) in enumerate(line):
                xor += bytes((b, g, r, a))
                if a == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask),
                             0, 0, 0, 0)
        blob = header + xor + mask
        entries.append(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob),
                                   offset))
        offset += len(blob)
        blobs.append(blob)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)))
        f.write(b"".join(entries) + b"".join(blobs))


def paste(canvas, rows, x0, y0):
    """Lays RGBA `rows` over the RGB canvas at x0, y0 (clipped)."""
    for y, line in enumerate(rows):
        cy = y0 + y
        if not 0 <= cy < len(canvas):
            continue
        for x, (r, g, b, a) in enumerate(line):
            cx = x0 + x
            if 0 <= cx < len(canvas[0]) and a:
                k = canvas[cy][cx]
                canvas[cy][cx] = ((r * a + k[0] * (255 - a)) // 255,
                                  (g * a + k[1] * (255 - a)) // 255,
                                  (b * a + k[2] * (255 - a)) // 255)


def quantise(frames):
    """One palette of at most 256 colours for every frame; colours are rounded until they fit."""
    for shift in range(0, 5):
        def key(c):
            return tuple((v >> shift) << shift for v in c)
        colours = {}
        for frame in frames:
            for line in frame:
                for c in line:
                    colours.setdefault(key(c), len(colours))
        if len(colours) <= 256:
            # The background stays index 0, the first pixel of every frame.
            return [[[colours[key(c)] for c in line] for line in frame] for frame in frames], \
                sorted(colours, key=colours.get)
    raise ValueError("too many colours")


def rle8(indices):
    """BI_RLE8 bottom-up: encoded runs only, end of line 00 00, end of bitmap 00 01."""
    out = bytearray()
    for line in reversed(indices):
        x = 0
        while x < len(line):
            run = 1
            while x + run < len(line) and run < 255 and line[x + run] == line[x]:
                run += 1
            out += bytes((run, line[x]))
            x += run
        out += b"\x00\x00"
    out[-2:] = b"\x00\x01"
    return bytes(out)


def chunk(fourcc, body):
    pad = b"\x00" if len(body) % 2 else b""
    return fourcc + struct.pack("<I", len(body)) + body + pad


def write_avi(path, frames, rate=10):
    """RLE8 AVI ('mrle', 'vids') with a hdrl, a movi list of '00dc' chunks and an idx1 index."""
    height, width = len(frames[0]), len(frames[0][0])
    indexed, palette = quantise(frames)
    encoded = [rle8(f) for f in indexed]
    biggest = max(len(e) for e in encoded)
    avih = struct.pack("<IIIIIIIIII4I", 1000000 // rate, biggest * rate, 0, 0x10, len(frames), 0, 1,
                       biggest, width, height, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"mrle", 0, 0, 0, 0, 1, rate, 0,
                       len(frames), biggest, 0xFFFFFFFF, 0, 0, 0, width, height)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    pal += bytes(4 * (256 - len(palette)))
    strf = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, biggest, 0, 0, 256, 0) + pal
    strl = b"LIST" + struct.pack("<I", 4 + 8 + len(strh) + 8 + len(strf)) + b"strl" + \
        chunk(b"strh", strh) + chunk(b"strf", strf)
    hdrl_body = b"hdrl" + chunk(b"avih", avih) + strl
    hdrl = b"LIST" + struct.pack("<I", len(hdrl_body)) + hdrl_body
    movi_body, index, offset = b"movi", b"", 4
    for e in encoded:
        index += struct.pack("<4sIII", b"00dc", 0x10, offset, len(e))
        c = chunk(b"00dc", e)
        movi_body += c
        offset += len(c)
    movi = b"LIST" + struct.pack("<I", len(movi_body)) + movi_body
    body = b"AVI " + hdrl + movi + chunk(b"idx1", index)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def clip(theme, writing):
    """A page flying between a folder and the archive: into the archive while writing, out of it
    while extracting. 12 frames of 160 x 40."""
    folder = icon(theme, "folder", 32)
    archive = icon(theme, "package-x-generic", 32)
    page = icon(theme, "text-x-generic", 16)
    frames = []
    count = 12
    for n in range(count):
        canvas = [[CLIP_BACK] * 160 for _ in range(40)]
        paste(canvas, folder, 8, 6)
        paste(canvas, archive, 120, 6)
        t = n / (count - 1)
        if not writing:
            t = 1 - t
        x = round(34 + t * (104 - 34))
        y = round(14 - math.sin(t * math.pi) * 12)
        paste(canvas, page, x, y)
        frames.append(canvas)
    return frames


def write_wav(path):
    """A short two-tone chime, 22050 Hz, 16-bit mono."""
    rate = 22050
    samples = bytearray()
    for i in range(int(rate * 0.18)):
        t = i / rate
        tone = 880 if t < 0.07 else 1320
        envelope = math.exp(-t * 18) * min(1.0, t * 400)
        samples += struct.pack("<h", int(9000 * envelope * math.sin(2 * math.pi * tone * t)))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"data", bytes(samples))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


TOOLBAR = ["document-new", "document-open", "list-add", "edit-delete", "folder-download",
           "document-print-preview", "document-properties", "preferences-system", "edit-find",
           "application-exit"]

# Tree images by resource id (the folder tree's image list order is fixed by the dialogs).
TREE = {141: "drive-removable-media", 142: "folder", 143: "user-desktop", 144: "drive-harddisk",
        145: "computer", 146: "folder-documents", 147: "folder-remote", 148: "folder-open",
        149: "media-optical", 150: "edit-delete", 151: "media-removable"}


def main():
    out = sys.argv[1]
    theme = sys.argv[2] if len(sys.argv) > 2 else THEME
    os.makedirs(out, exist_ok=True)

    strip = [[None] * 320 for _ in range(32)]
    for i, name in enumerate(TOOLBAR):
        part = compose(icon(theme, name, 32), TOOLBAR_BACK)
        for y in range(32):
            strip[y][i * 32:(i + 1) * 32] = part[y]
    write_bmp(os.path.join(out, "toolbar.bmp"), strip)

    for rid, name in TREE.items():
        write_bmp(os.path.join(out, "tree%d.bmp" % rid), compose(icon(theme, name, 16), TREE_BACK))

    write_ico(os.path.join(out, "app.ico"),
              [icon(theme, "dialog-password", s) for s in (16, 32, 48)])
    write_ico(os.path.join(out, "archive.ico"),
              [icon(theme, "package-x-generic", s) for s in (16, 32, 48)])

    write_avi(os.path.join(out, "extract.avi"), clip(theme, writing=False))
    write_avi(os.path.join(out, "write.avi"), clip(theme, writing=True))
    write_wav(os.path.join(out, "click.wav"))


if __name__ == "__main__":
    main()
