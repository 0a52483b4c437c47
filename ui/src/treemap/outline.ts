import type { TileSet } from "./tiles";

// Outlines the hovered and the selected tile on the overlay canvas; the shaded map below stays.
export function drawOutlines(canvas: HTMLCanvasElement | null, tiles: TileSet | null, hovered: number, selected: number, ratio: number): void {
  if (!canvas) return;
  const context = canvas.getContext("2d");
  if (!context) return;
  if (tiles && (canvas.width !== tiles.width || canvas.height !== tiles.height)) {
    canvas.width = tiles.width;
    canvas.height = tiles.height;
  }
  context.clearRect(0, 0, canvas.width, canvas.height);
  if (!tiles) return;
  const style = getComputedStyle(canvas);
  const outline = (tile: number, colour: string, width: number) => {
    if (tile < 0 || tile >= tiles.count) return;
    const inset = width / 2;
    context.lineWidth = width;
    context.strokeStyle = colour;
    context.strokeRect(
      (tiles.x[tile] ?? 0) + inset,
      (tiles.y[tile] ?? 0) + inset,
      Math.max(0, (tiles.w[tile] ?? 0) - width),
      Math.max(0, (tiles.h[tile] ?? 0) - width),
    );
  };
  outline(hovered, style.getPropertyValue("--map-hover").trim() || "white", Math.max(1, Math.round(ratio)));
  outline(selected, style.getPropertyValue("--map-selection").trim() || "black", Math.max(2, Math.round(2 * ratio)));
}
