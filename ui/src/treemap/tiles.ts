import type { TreemapAnswer } from "../client/types";

export const FOLDER_COLOUR = 0;
export const OTHER_FILE_COLOUR = 1;
export const FIRST_EXTENSION_COLOUR = 2;
const NUMBERS_PER_TILE = 7;

// Cushions: every level of nesting adds a ridge over its tile, lower the deeper it lies, so the
// folders show through the shading without borders.
const RIDGE_HEIGHT = 0.5;
const RIDGE_FALLOFF = 0.75;

// The tiles of one answer in flat arrays, with what drawing and pointing need worked out once.
export interface TileSet {
  count: number;
  width: number;
  height: number;
  ids: Uint32Array;
  x: Int32Array;
  y: Int32Array;
  w: Int32Array;
  h: Int32Array;
  depth: Int32Array;
  colour: Uint8Array;
  // Index of the tile this one is nested in; -1 for the map's root.
  parent: Int32Array;
  // 1 for tiles that are drawn: those not followed by their own contents.
  leaf: Uint8Array;
  // The cushion's surface over each tile: z = c0·x + c1·x² + c2·y + c3·y².
  cushion: Float64Array;
  // First tile of each node id (a split folder before its rest).
  firstOf: Map<number, number>;
}

export function readTiles(answer: TreemapAnswer): TileSet {
  const numbers = answer.tiles;
  const count = Math.floor(numbers.length / NUMBERS_PER_TILE);
  const set: TileSet = {
    count,
    width: answer.width,
    height: answer.height,
    ids: new Uint32Array(count),
    x: new Int32Array(count),
    y: new Int32Array(count),
    w: new Int32Array(count),
    h: new Int32Array(count),
    depth: new Int32Array(count),
    colour: new Uint8Array(count),
    parent: new Int32Array(count),
    leaf: new Uint8Array(count),
    cushion: new Float64Array(count * 4),
    firstOf: new Map(),
  };
  const open: number[] = [];
  for (let i = 0; i < count; i++) {
    const at = i * NUMBERS_PER_TILE;
    const depth = numbers[at + 5] ?? 0;
    set.ids[i] = numbers[at] ?? 0;
    set.x[i] = numbers[at + 1] ?? 0;
    set.y[i] = numbers[at + 2] ?? 0;
    set.w[i] = numbers[at + 3] ?? 0;
    set.h[i] = numbers[at + 4] ?? 0;
    set.depth[i] = depth;
    set.colour[i] = numbers[at + 6] ?? 0;
    open.length = Math.min(open.length, depth);
    const parent = open.length > 0 ? (open[open.length - 1] ?? -1) : -1;
    set.parent[i] = parent;
    open.push(i);
    if (!set.firstOf.has(set.ids[i] ?? 0)) set.firstOf.set(set.ids[i] ?? 0, i);
    addRidges(set, i, parent, depth);
  }
  for (let i = 0; i < count; i++) set.leaf[i] = i + 1 < count && (set.depth[i + 1] ?? 0) > (set.depth[i] ?? 0) ? 0 : 1;
  return set;
}

function addRidges(set: TileSet, i: number, parent: number, depth: number): void {
  const c = set.cushion;
  const base = i * 4;
  if (parent >= 0) for (let k = 0; k < 4; k++) c[base + k] = c[parent * 4 + k] ?? 0;
  const height = RIDGE_HEIGHT * RIDGE_FALLOFF ** depth;
  const x0 = set.x[i] ?? 0;
  const x1 = x0 + (set.w[i] ?? 1);
  const y0 = set.y[i] ?? 0;
  const y1 = y0 + (set.h[i] ?? 1);
  c[base] = (c[base] ?? 0) + (4 * height * (x1 + x0)) / (x1 - x0);
  c[base + 1] = (c[base + 1] ?? 0) - (4 * height) / (x1 - x0);
  c[base + 2] = (c[base + 2] ?? 0) + (4 * height * (y1 + y0)) / (y1 - y0);
  c[base + 3] = (c[base + 3] ?? 0) - (4 * height) / (y1 - y0);
}

// The folder a tile stands for when the user zooms into it: a folder tile itself, a file's or a
// rest's enclosing folder.
export function folderTileOf(set: TileSet, index: number, isFolder: (tile: number) => boolean): number {
  return isFolder(index) ? index : (set.parent[index] ?? -1);
}
