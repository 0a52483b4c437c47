import { describe, expect, it } from "vitest";
import type { NodeInfo, TreemapAnswer } from "../client/types";
import { hatchRegions, placeLabels } from "./decorate";
import { EXTENSION_PALETTE, extensionSlots } from "./palette";
import { readTiles } from "./tiles";
import { enclosingTile } from "./TreemapView";

// A 400×200 map: a folder (tile 1, left half) split into a large file (tile 2) and a thin one
// (tile 3), and a file (tile 4) on the right.
const answer: TreemapAnswer = {
  nodeId: 0,
  width: 400,
  height: 200,
  measure: "logicalBytes",
  totalBytes: 800,
  truncated: false,
  extensions: [],
  tiles: [0, 0, 0, 400, 200, 0, 0, 1, 0, 0, 200, 200, 1, 0, 5, 0, 0, 200, 190, 2, 1, 6, 0, 190, 200, 10, 2, 1, 2, 200, 0, 200, 200, 1, 1],
};
const tiles = readTiles(answer);
// Every character 7 px wide.
const width = (text: string) => text.length * 7;

describe("map labels", () => {
  it("heads a split folder with its name and size, writes name and size on tiles that hold them, and nothing on the rest", () => {
    const places = placeLabels(
      tiles,
      [
        [1, "docs", 400],
        [2, "report.pdf", 380],
        [3, "thin.txt", 20],
        [4, "movie-with-a-name-far-too-long-for-its-tile.mkv", 400],
      ],
      1,
      width,
    );
    expect(places.map((place) => [place.tile, place.lines, place.strip])).toEqual([
      [1, ["docs  400 B"], [0, 0, 200, 16]],
      [2, ["report.pdf", "380 B"], null],
      [4, ["movie-with-a-name-far-too-…", "400 B"], null],
    ]);
    // The file under the folder's strip starts below it.
    expect(places[1]?.y).toBeGreaterThan(16);
  });

  it("never labels the map's root", () => {
    expect(placeLabels(tiles, [[0, "root", 800]], 1, width)).toEqual([]);
  });
});

describe("unfinished folders on the map", () => {
  it("hatch a folder drawn whole over its tile and a split one along its top, never the root", () => {
    // Tile 1 (node 1) is split into 5 and 6; tile 4 (node 2) is drawn whole.
    expect(hatchRegions(tiles, new Set([0, 1, 2]), 2)).toEqual([
      [0, 0, 200, 32],
      [200, 0, 200, 200],
    ]);
    expect(hatchRegions(tiles, new Set(), 1)).toEqual([]);
  });
});

describe("extension colours", () => {
  it("follow the label, not the rank, and two extensions of one scan never share one", () => {
    const first = extensionSlots(["so", "png", "txt", "mp4"]);
    const second = extensionSlots(["mp4", "txt", "so"]);
    expect(second).toEqual([first[3], first[2], first[0]]);
    const many = extensionSlots(["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"]);
    expect(new Set(many).size).toBe(10);
    expect(many.every((slot) => slot >= 0 && slot < EXTENSION_PALETTE)).toBe(true);
  });
});

describe("the selection's outline", () => {
  const node = (id: number, logicalBytes: number): NodeInfo => ({ id, name: `n${id}`, path: `/n${id}`, kind: "directory", logicalBytes, allocatedBytes: null, childCount: 0, percentOfRoot: 0 });
  it.each<[string, NodeInfo[], number]>([
    ["an item too small for a tile outlines its drawn folder", [node(0, 800), node(1, 400), node(9, 1)], 1],
    ["an empty folder outlines nothing", [node(0, 800), node(1, 400), node(9, 0)], -1],
    ["an item whose nearest drawn folder is the map's root outlines nothing", [node(0, 800), node(8, 3)], -1],
  ])("%s", (_label, path, tile) => {
    expect(enclosingTile(tiles, path, "logicalBytes")).toBe(tile);
  });
});
