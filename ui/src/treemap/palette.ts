import type { Rgb } from "./shade";

// How many of the scan's largest extensions the map colours (as the backend ranks them), and how
// many colours they are drawn from.
export const EXTENSION_COLOURS = 10;
export const EXTENSION_PALETTE = 16;

// The custom property of each colour key: a folder's area, any other file, then the palette's
// extension colours. The extensions panel shows the same properties as swatches.
export function colourProperty(key: number): string {
  if (key === 0) return "--map-folder";
  if (key === 1) return "--map-other";
  return `--map-ext-${key - 1}`;
}

// FNV-1a over the label's UTF-16 units: the same label gives the same number in every scan.
function labelHash(label: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < label.length; i++) {
    hash ^= label.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash;
}

// The palette slot of each coloured extension (labels largest first). An extension's colour
// follows from its label, not from its rank, so .so keeps its colour from scan to scan and after
// a refresh; when two of a scan's extensions would share one, the smaller takes the next free.
export function extensionSlots(labels: readonly string[]): number[] {
  const used = new Set<number>();
  return labels.slice(0, EXTENSION_COLOURS).map((label) => {
    let slot = labelHash(label) % EXTENSION_PALETTE;
    while (used.has(slot)) slot = (slot + 1) % EXTENSION_PALETTE;
    used.add(slot);
    return slot;
  });
}

// The swatch of the extension at `rank` among `labels`, or null for one the map does not colour.
export function extensionSwatch(labels: readonly string[], rank: number): string | null {
  const slot = rank < EXTENSION_COLOURS ? extensionSlots(labels)[rank] : undefined;
  return slot === undefined ? null : `var(${colourProperty(slot + 2)})`;
}

export function parseColour(text: string): Rgb | null {
  const hex = /^#([0-9a-f]{6})$/i.exec(text.trim());
  if (!hex) return null;
  const value = Number.parseInt(hex[1] ?? "0", 16);
  return { r: (value >> 16) & 255, g: (value >> 8) & 255, b: value & 255 };
}

// The colours of one map's keys as the current theme defines them: folder, other file, then each
// of the answer's extensions in its own slot's colour.
export function readPalette(element: Element, extensions: readonly string[]): Rgb[] {
  const style = getComputedStyle(element);
  const colour = (key: number) => parseColour(style.getPropertyValue(colourProperty(key))) ?? { r: 136, g: 146, b: 158 };
  return [colour(0), colour(1), ...extensionSlots(extensions).map((slot) => colour(slot + 2))];
}
