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
  // First tile of each node id, filled on first use by tileOf.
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
  // open[d] is the tile at depth d that later tiles are nested in.
  let open = new Int32Array(64);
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
    if (depth >= open.length) {
      const grown = new Int32Array(depth * 2);
      grown.set(open);
      open = grown;
    }
    const parent = depth > 0 ? (open[depth - 1] ?? -1) : -1;
    set.parent[i] = parent;
    open[depth] = i;
    addRidges(set, i, parent, depth);
    if (i > 0) set.leaf[i - 1] = depth > (set.depth[i - 1] ?? 0) ? 0 : 1;
  }
  if (count > 0) set.leaf[count - 1] = 1;
  return set;
}

// The first tile of a node (a split folder before its rest), or -1 when it has none.
export function tileOf(set: TileSet, id: number): number {
  if (set.firstOf.size === 0 && set.count > 0) {
    for (let i = set.count - 1; i >= 0; i--) set.firstOf.set(set.ids[i] ?? 0, i);
  }
  return set.firstOf.get(id) ?? -1;
}

const ridgeHeights: number[] = [];
function ridgeHeight(depth: number): number {
  let height = ridgeHeights[depth];
  if (height === undefined) ridgeHeights[depth] = height = RIDGE_HEIGHT * RIDGE_FALLOFF ** depth;
  return height;
}

function addRidges(set: TileSet, i: number, parent: number, depth: number): void {
  const c = set.cushion;
  const base = i * 4;
  if (parent >= 0) for (let k = 0; k < 4; k++) c[base + k] = c[parent * 4 + k] ?? 0;
  const height = ridgeHeight(depth);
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

// The ids of the folders the answer draws a tile of (a split folder, its rest, or a folder drawn whole).
export function folderTileIds(answer: TreemapAnswer): Set<number> {
  const ids = new Set<number>();
  const numbers = answer.tiles;
  for (let at = 0; at + NUMBERS_PER_TILE <= numbers.length; at += NUMBERS_PER_TILE) {
    if (numbers[at + 6] === FOLDER_COLOUR) ids.add(numbers[at] ?? 0);
  }
  return ids;
}
