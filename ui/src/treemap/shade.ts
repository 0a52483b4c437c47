import type { TileSet } from "./tiles";

// Light from the upper left, mostly from the front; ambient and diffuse parts of the brightness.
const LIGHT = normalize([-1, -2, 10]);
const AMBIENT = 0.32;
const DIFFUSE = 0.68;

function normalize(v: [number, number, number]): [number, number, number] {
  const length = Math.hypot(...v);
  return [v[0] / length, v[1] / length, v[2] / length];
}

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

export interface Shaded {
  // RGBA bytes, width × height.
  pixels: Uint8ClampedArray<ArrayBuffer>;
  // For every pixel the index of the tile drawn there, -1 where none is.
  owner: Int32Array;
}

// Fills every drawn tile with its colour, lit as a cushion. Each pixel is written once: the
// drawn tiles cover the map without overlapping.
export function shadeTiles(set: TileSet, palette: readonly Rgb[]): Shaded {
  const { width, height } = set;
  const pixels = new Uint8ClampedArray(new ArrayBuffer(width * height * 4));
  const words = new Uint32Array(pixels.buffer);
  const owner = new Int32Array(width * height).fill(-1);
  const nx = new Float64Array(width);
  const [lx, ly, lz] = LIGHT;
  const fallback = palette[1] ?? { r: 128, g: 128, b: 128 };
  for (let i = 0; i < set.count; i++) {
    if (set.leaf[i] === 0) continue;
    const x0 = set.x[i] ?? 0;
    const y0 = set.y[i] ?? 0;
    const x1 = Math.min(width, x0 + (set.w[i] ?? 0));
    const y1 = Math.min(height, y0 + (set.h[i] ?? 0));
    const c = i * 4;
    const a1 = set.cushion[c] ?? 0;
    const a2 = set.cushion[c + 1] ?? 0;
    const b1 = set.cushion[c + 2] ?? 0;
    const b2 = set.cushion[c + 3] ?? 0;
    const { r, g, b } = palette[set.colour[i] ?? 1] ?? fallback;
    for (let x = x0; x < x1; x++) nx[x] = -(2 * a2 * (x + 0.5) + a1);
    for (let y = y0; y < y1; y++) {
      const ny = -(2 * b2 * (y + 0.5) + b1);
      const lightY = ny * ly + lz;
      const lengthY = ny * ny + 1;
      let at = y * width + x0;
      for (let x = x0; x < x1; x++, at++) {
        const n = nx[x] ?? 0;
        const cos = (n * lx + lightY) / Math.sqrt(n * n + lengthY);
        const light = AMBIENT + (cos > 0 ? cos * DIFFUSE : 0);
        words[at] = 0xff000000 | ((b * light) << 16) | ((g * light) << 8) | (r * light);
        owner[at] = i;
      }
    }
  }
  return { pixels, owner };
}
