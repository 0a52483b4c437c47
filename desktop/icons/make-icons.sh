#!/usr/bin/env bash
# Renders the application icon from icon.svg into the sizes the package and the window use:
# 32x32.png, 128x128.png, 128x128@2x.png (256 pixels), icon.ico and icon.icns.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick; the results are committed.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 16 32 48 64 128 256 512; do
  rsvg-convert -w "$size" -h "$size" icon.svg -o "$work/$size.png"
done
cp "$work/32.png" 32x32.png
cp "$work/128.png" 128x128.png
cp "$work/256.png" 128x128@2x.png
/usr/bin/convert "$work"/{16,32,48,64,128,256}.png icon.ico

# ICNS: the magic "icns", the file length, then one (type, length, PNG) block per size.
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
blocks = b""
for kind, size in ((b"icp4", 16), (b"icp5", 32), (b"ic07", 128), (b"ic08", 256), (b"ic09", 512)):
    png = open(f"{work}/{size}.png", "rb").read()
    blocks += kind + struct.pack(">I", len(png) + 8) + png
open("icon.icns", "wb").write(b"icns" + struct.pack(">I", len(blocks) + 8) + blocks)
PY
