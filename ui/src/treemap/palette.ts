import type { Rgb } from "./shade";

export const EXTENSION_COLOURS = 10;

// The custom property of each colour key: a folder's area, any other file, then the scan's ten
// largest extensions in order. The extensions panel shows the same properties as swatches.
export function colourProperty(key: number): string {
  if (key === 0) return "--map-folder";
  if (key === 1) return "--map-other";
  return `--map-ext-${key - 1}`;
}

export function extensionSwatch(rank: number): string | null {
  return rank < EXTENSION_COLOURS ? `var(${colourProperty(rank + 2)})` : null;
}

export function parseColour(text: string): Rgb | null {
  const hex = /^#([0-9a-f]{6})$/i.exec(text.trim());
  if (!hex) return null;
  const value = Number.parseInt(hex[1] ?? "0", 16);
  return { r: (value >> 16) & 255, g: (value >> 8) & 255, b: value & 255 };
}

// The palette as the current theme defines it.
export function readPalette(element: Element): Rgb[] {
  const style = getComputedStyle(element);
  const palette: Rgb[] = [];
  for (let key = 0; key < EXTENSION_COLOURS + 2; key++) {
    palette.push(parseColour(style.getPropertyValue(colourProperty(key))) ?? { r: 136, g: 146, b: 158 });
  }
  return palette;
}
