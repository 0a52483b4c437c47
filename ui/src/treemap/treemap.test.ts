import { afterEach, describe, expect, it, vi } from "vitest";
import type { TreemapAnswer } from "../client/types";
import { MapLoader, SNAPSHOT_COST_FACTOR, type MapKey } from "./mapLoader";
import { shadeTiles } from "./shade";
import { readTiles, tileOf } from "./tiles";

// A 4×2 map: the root split into a folder (left half, holding one file and its rest) and a file.
const answer: TreemapAnswer = {
  nodeId: 0,
  width: 4,
  height: 2,
  measure: "logicalBytes",
  totalBytes: 8,
  truncated: false,
  extensions: ["txt"],
  tiles: [0, 0, 0, 4, 2, 0, 0, 1, 0, 0, 2, 2, 1, 0, 5, 0, 0, 2, 1, 2, 2, 1, 0, 1, 2, 1, 2, 0, 3, 2, 0, 2, 2, 1, 1],
};

describe("tiles", () => {
  it("rebuilds the nesting from the depths and draws only the leaves", () => {
    const tiles = readTiles(answer);
    expect(tiles.count).toBe(5);
    expect([...tiles.parent]).toEqual([-1, 0, 1, 1, 0]);
    expect([...tiles.leaf]).toEqual([0, 0, 1, 1, 1]);
    expect(tileOf(tiles, 1)).toBe(1);
    expect(tileOf(tiles, 9)).toBe(-1);
  });

  it("shades every pixel once, brighter towards a cushion's upper left", () => {
    const tiles = readTiles(answer);
    const palette = [0, 1, 2].map(() => ({ r: 200, g: 200, b: 200 }));
    const { pixels, owner } = shadeTiles(tiles, palette);
    expect([...owner]).toEqual([2, 2, 4, 4, 3, 3, 4, 4]);
    const red = (x: number, y: number) => pixels[(y * 4 + x) * 4] ?? 0;
    expect(red(2, 0)).toBeGreaterThan(red(3, 1));
    expect(pixels[3]).toBe(255);
  });
});

describe("map requests", () => {
  afterEach(() => vi.useRealTimers());

  const key = (width: number, scanId = "s"): MapKey => ({ scanId, nodeId: null, width, height: 100, measure: "logicalBytes" });

  it("keeps one request in flight, waits for a size to settle and drops answers nobody wants any more", async () => {
    vi.useFakeTimers();
    const pending: ((value: TreemapAnswer) => void)[] = [];
    const fetch = vi.fn((_key: MapKey) => new Promise<TreemapAnswer>((resolve) => pending.push(resolve)));
    const shown: number[] = [];
    const loader = new MapLoader(fetch, (k) => shown.push(k.width), () => undefined, 150);

    loader.want(key(100));
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(1);
    // Resizing while the first answer is out: nothing more is asked until the size settles and
    // the first answer is back.
    loader.want(key(120));
    loader.want(key(140));
    await vi.advanceTimersByTimeAsync(149);
    expect(fetch).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetch).toHaveBeenCalledTimes(1);
    pending[0]?.(answer);
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toEqual([]);
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(fetch.mock.calls[1]?.[0].width).toBe(140);
    pending[1]?.(answer);
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toEqual([140]);

    // Another scan at the same size is asked for at once.
    loader.want(key(140, "t"));
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(3);
    loader.stop();
    pending[2]?.(answer);
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toEqual([140]);
  });

  it("shows an older snapshot's answer of the same view while the newer one is asked for", async () => {
    vi.useFakeTimers();
    const pending: ((value: TreemapAnswer) => void)[] = [];
    const fetch = vi.fn((_key: MapKey) => new Promise<TreemapAnswer>((resolve) => pending.push(resolve)));
    const shown: (number | undefined)[] = [];
    const loader = new MapLoader(fetch, (k) => shown.push(k.round), () => undefined, 150);
    const round = (n: number, width = 100): MapKey => ({ ...key(width), round: n });

    loader.want(round(1));
    await vi.advanceTimersByTimeAsync(0);
    // Two snapshots come while the first map is out: one request, then the latest only.
    loader.want(round(2));
    loader.want(round(3));
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(1);
    pending[0]?.(answer);
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toEqual([1]);
    expect(fetch.mock.calls.map(([k]) => k.round)).toEqual([1, 3]);
    // The walk ends: the finished tree's map replaces the snapshot's; another size's answer is not shown.
    loader.want({ ...key(100), round: -1 });
    pending[1]?.(answer);
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toEqual([1, 3]);
    loader.want(key(160));
    pending[2]?.(answer);
    await vi.advanceTimersByTimeAsync(150);
    expect(shown).toEqual([1, 3]);
    expect(fetch.mock.calls.map(([k]) => k.width)).toEqual([100, 100, 100, 160]);
  });

  it("asks for a newer snapshot of a slow map only after its answer's time times the cost factor", async () => {
    vi.useFakeTimers();
    const pending: ((value: TreemapAnswer) => void)[] = [];
    const fetch = vi.fn((_key: MapKey) => new Promise<TreemapAnswer>((resolve) => pending.push(resolve)));
    const loader = new MapLoader(fetch, () => undefined, () => undefined, 150);
    const round = (n: number, width = 100): MapKey => ({ ...key(width), round: n });

    loader.want(round(1));
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(100);
    pending[0]?.(answer);
    await vi.advanceTimersByTimeAsync(0);
    // Asked at 0, answered at 100: the next snapshot waits until 100 times the factor.
    const turn = 100 * SNAPSHOT_COST_FACTOR;
    loader.want(round(2));
    await vi.advanceTimersByTimeAsync(turn - 150);
    expect(fetch).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(50);
    expect(fetch).toHaveBeenCalledTimes(2);
    // A snapshot arriving while one is out waits its turn after the answer too.
    loader.want(round(3));
    await vi.advanceTimersByTimeAsync(100);
    pending[1]?.(answer);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(turn - 100);
    expect(fetch).toHaveBeenCalledTimes(3);
    // The finished tree's map and another folder are asked at once.
    loader.want({ ...key(100), round: -1 });
    pending[2]?.(answer);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(4);
    loader.want({ ...key(100), nodeId: 7, round: 4 });
    pending[3]?.(answer);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(5);
  });
});
