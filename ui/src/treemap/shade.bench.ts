// Shading a full-HD map: the page's work after each layout answer (hover and selection are drawn
// on their own canvas and never come here).
import { bench, describe } from "vitest";
import type { TreemapAnswer } from "../client/types";
import { shadeTiles } from "./shade";
import { readTiles } from "./tiles";

// A root split into 64 folders of 1,250 tiles each: 80,000 tiles in 1920×1080 device pixels, about
// what the engine answers for the root of a tree of a million entries.
function fullHdAnswer(): TreemapAnswer {
  const width = 1920, height = 1080;
  const tiles = [0, 0, 0, width, height, 0, 0];
  let id = 1;
  for (let fy = 0; fy < 8; fy++) {
    for (let fx = 0; fx < 8; fx++) {
      const x0 = fx * 240, y0 = fy * 135;
      tiles.push(id++, x0, y0, 240, 135, 1, 0);
      for (let ty = 0; ty < 25; ty++) {
        for (let tx = 0; tx < 50; tx++) {
          const y = y0 + Math.floor((ty * 135) / 25), y1 = y0 + Math.floor(((ty + 1) * 135) / 25);
          const x = x0 + Math.floor((tx * 240) / 50), x1 = x0 + Math.floor(((tx + 1) * 240) / 50);
          tiles.push(id++, x, y, x1 - x, y1 - y, 2, 2 + (id % 10));
        }
      }
    }
  }
  return { nodeId: 0, width, height, measure: "logicalBytes", totalBytes: 1, truncated: false, extensions: [], tiles };
}

const answer = fullHdAnswer();
const palette = Array.from({ length: 12 }, (_, k) => ({ r: 40 + k * 15, g: 120, b: 200 - k * 10 }));

describe("map drawing at 1920×1080", () => {
  bench("read the answer and shade every tile", () => {
    shadeTiles(readTiles(answer), palette);
  });
});
