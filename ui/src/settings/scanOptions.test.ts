import { describe, expect, it } from "vitest";
import { DEFAULT_SCAN_CHOICES, normalizeExclusions, normalizeScanChoices, scanOptionsFor } from "./scanOptions";

describe("stored scan choices", () => {
  it.each([
    ["nothing stored", null, DEFAULT_SCAN_CHOICES],
    ["a list", [true], DEFAULT_SCAN_CHOICES],
    ["a partial record", { followSymlinks: true }, { ...DEFAULT_SCAN_CHOICES, followSymlinks: true }],
    ["values of the wrong type", { stayOnFilesystem: 0, countLinksOnce: "false" }, DEFAULT_SCAN_CHOICES],
    ["every choice turned", { stayOnFilesystem: false, countLinksOnce: false, includeHidden: false, followSymlinks: true, enterNetworkFilesystems: true }, { stayOnFilesystem: false, countLinksOnce: false, includeHidden: false, followSymlinks: true, enterNetworkFilesystems: true }],
  ])("read from %s", (_case, stored, expected) => {
    expect(normalizeScanChoices(stored)).toEqual(expected);
  });

  it("drops keys of other versions", () => {
    expect(Object.keys(normalizeScanChoices({ ...DEFAULT_SCAN_CHOICES, computeAllocated: false }))).not.toContain("computeAllocated");
  });
});

describe("stored exclusions", () => {
  it.each([
    ["nothing stored", null, []],
    ["a text", "*.iso", []],
    ["a list in order", ["b", "a", "/abs/path"], ["b", "a", "/abs/path"]],
    ["non-strings, empties and repeats", ["a", 1, null, "", "a", "b"], ["a", "b"]],
  ])("read from %s", (_case, stored, expected) => {
    expect(normalizeExclusions(stored)).toEqual(expected);
  });
});

describe("the options a walk starts with", () => {
  it("carry every choice and the exclusions, and always measure allocated sizes", () => {
    expect(scanOptionsFor(DEFAULT_SCAN_CHOICES, ["node_modules"])).toEqual({
      includeHidden: true,
      stayOnFilesystem: true,
      followSymlinks: false,
      computeAllocated: true,
      countLinksOnce: true,
      enterNetworkFilesystems: false,
      exclusions: ["node_modules"],
    });
  });
});
