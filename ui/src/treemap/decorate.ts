import type { TreemapLabel } from "../client/types";
import { formatBytes } from "../format/format";
import type { Rgb } from "./shade";
import type { TileSet } from "./tiles";

// What the map writes over its cushions: a frame around every folder that was split, a header
// strip with the folder's name and size on the folders large enough, and the name and size of
// every other tile large enough to hold them. Sizes are in CSS pixels, scaled by the ratio.
const HEADER = 16;
const HEADER_MIN_WIDTH = 60;
const HEADER_MIN_HEIGHT = 48;
const PAD = 4;
const LINE = 14;
const MIN_CHARS = 3;

export interface TextPlace {
  tile: number;
  x: number;
  y: number;
  // One line ("name  size") or two (the name over its size).
  lines: string[];
  // A folder's header strip: x, y, width and height, drawn behind the text.
  strip: [number, number, number, number] | null;
}

// The longest start of `text` (with an ellipsis when cut) that `fits`; null when not even a few
// characters do.
function fitted(text: string, room: number, width: (text: string) => number): string | null {
  if (width(text) <= room) return text;
  let low = MIN_CHARS;
  let high = text.length - 1;
  if (width(`${text.slice(0, low)}…`) > room) return null;
  while (low < high) {
    const mid = Math.ceil((low + high) / 2);
    if (width(`${text.slice(0, mid)}…`) <= room) low = mid;
    else high = mid - 1;
  }
  return `${text.slice(0, low)}…`;
}

// Where each label goes, given how wide a text is drawn (device pixels).
export function placeLabels(tiles: TileSet, labels: readonly TreemapLabel[], ratio: number, width: (text: string) => number): TextPlace[] {
  const places: TextPlace[] = [];
  const pad = PAD * ratio;
  const line = LINE * ratio;
  // The bottom of each header strip placed so far: a tile below one starts under it.
  const stripBottom = new Map<number, number>();
  for (const [tile, name, size] of labels) {
    if (tile <= 0 || tile >= tiles.count) continue;
    const x = tiles.x[tile] ?? 0;
    const top = tiles.y[tile] ?? 0;
    let y = top;
    for (let up = tiles.parent[tile] ?? -1; up >= 0; up = tiles.parent[up] ?? -1) y = Math.max(y, stripBottom.get(up) ?? y);
    const w = tiles.w[tile] ?? 0;
    const h = top + (tiles.h[tile] ?? 0) - y;
    const room = w - 2 * pad;
    const sized = formatBytes(size);
    if (tiles.leaf[tile] === 0) {
      // A split folder: its header strip over the top of its contents.
      if (w < HEADER_MIN_WIDTH * ratio || h < HEADER_MIN_HEIGHT * ratio) continue;
      const text = fitted(`${name}  ${sized}`, room, width) ?? fitted(name, room, width);
      if (text === null) continue;
      places.push({ tile, x: x + pad, y: y + HEADER * ratio - 4 * ratio, lines: [text], strip: [x, y, w, HEADER * ratio] });
      stripBottom.set(tile, y + HEADER * ratio);
      continue;
    }
    if (h >= 2 * line + pad) {
      const first = fitted(name, room, width);
      if (first === null || width(sized) > room) continue;
      places.push({ tile, x: x + pad, y: y + pad + line - 3 * ratio, lines: [first, sized], strip: null });
    } else if (h >= line + pad / 2) {
      const text = fitted(`${name}  ${sized}`, room, width);
      if (text === null || !text.endsWith(sized)) continue;
      places.push({ tile, x: x + pad, y: y + line, lines: [text], strip: null });
    }
  }
  return places;
}

// Light text on dark tiles and dark text on light ones.
export function textColourOn(colour: Rgb): string {
  const luminance = (0.2126 * colour.r + 0.7152 * colour.g + 0.0722 * colour.b) / 255;
  return luminance > 0.6 ? "#101820" : "#ffffff";
}

export interface Decoration {
  frame: string;
  strip: string;
  stripText: string;
}

// Draws the frames, the hatching of `hatched` (see hatchRegions) and the labels over the shaded
// map, and makes each header strip point at its folder in `owner`.
export function decorate(
  context: CanvasRenderingContext2D,
  tiles: TileSet,
  labels: readonly TreemapLabel[],
  palette: readonly Rgb[],
  ratio: number,
  colours: Decoration,
  owner: Int32Array,
  hatched: readonly [number, number, number, number][] = [],
): void {
  const frameWidth = Math.max(1, Math.round(ratio));
  context.lineWidth = frameWidth;
  context.strokeStyle = colours.frame;
  context.beginPath();
  for (let i = 1; i < tiles.count; i++) {
    if (tiles.leaf[i] !== 0) continue;
    const inset = frameWidth / 2;
    context.rect((tiles.x[i] ?? 0) + inset, (tiles.y[i] ?? 0) + inset, (tiles.w[i] ?? 0) - frameWidth, (tiles.h[i] ?? 0) - frameWidth);
  }
  context.stroke();

  const font = `600 ${Math.round(11 * ratio)}px Inter, ui-sans-serif, system-ui, sans-serif`;
  context.font = font;
  context.textBaseline = "alphabetic";
  const widths = new Map<string, number>();
  const width = (text: string) => {
    let known = widths.get(text);
    if (known === undefined) widths.set(text, (known = context.measureText(text).width));
    return known;
  };
  const fallback = palette[1] ?? { r: 128, g: 128, b: 128 };
  const places = placeLabels(tiles, labels, ratio, width);
  // The header strips first, then the hatching over them and the tiles, then every text on top.
  context.fillStyle = colours.strip;
  for (const place of places) {
    if (!place.strip) continue;
    const [x, y, w, h] = place.strip;
    context.fillRect(x, y, w, h);
    for (let row = Math.max(0, y); row < Math.min(tiles.height, y + h); row++) owner.fill(place.tile, row * tiles.width + x, row * tiles.width + Math.min(tiles.width, x + w));
  }
  hatch(context, hatched, ratio);
  for (const place of places) {
    context.fillStyle = place.strip ? colours.stripText : textColourOn(palette[tiles.colour[place.tile] ?? 1] ?? fallback);
    place.lines.forEach((text, index) => context.fillText(text, place.x, place.y + index * LINE * ratio));
  }
}

// Where the map hatches the folders a running walk has not finished: a folder drawn whole (or the
// rest of one) over its whole tile; a split folder along the top of its frame, since its finished
// contents are drawn inside it. Never the map's root.
export function hatchRegions(tiles: TileSet, unfinished: ReadonlySet<number>, ratio: number): [number, number, number, number][] {
  const regions: [number, number, number, number][] = [];
  if (unfinished.size === 0) return regions;
  for (let i = 1; i < tiles.count; i++) {
    if (!unfinished.has(tiles.ids[i] ?? -1)) continue;
    const x = tiles.x[i] ?? 0;
    const y = tiles.y[i] ?? 0;
    const w = tiles.w[i] ?? 0;
    const h = tiles.h[i] ?? 0;
    regions.push([x, y, w, tiles.leaf[i] === 0 ? Math.min(h, HEADER * ratio) : h]);
  }
  return regions;
}

const HATCH_SPACING = 7;

// Diagonal stripes over the regions, light over dark so they show on any colour.
export function hatch(context: CanvasRenderingContext2D, regions: readonly [number, number, number, number][], ratio: number): void {
  if (regions.length === 0) return;
  const spacing = HATCH_SPACING * ratio;
  context.save();
  context.beginPath();
  for (const [x, y, w, h] of regions) context.rect(x, y, w, h);
  context.clip();
  context.beginPath();
  for (const [x, y, w, h] of regions) {
    // Lines of slope -1 through the region, one every `spacing` along x + y.
    const start = Math.floor((x + y) / spacing) * spacing;
    for (let sum = start; sum <= x + w + y + h; sum += spacing) {
      context.moveTo(sum - y, y);
      context.lineTo(sum - (y + h), y + h);
    }
  }
  context.lineWidth = 2.5 * ratio;
  context.strokeStyle = "rgba(0, 0, 0, 0.28)";
  context.stroke();
  context.lineWidth = 1.2 * ratio;
  context.strokeStyle = "rgba(255, 255, 255, 0.6)";
  context.stroke();
  context.restore();
}
