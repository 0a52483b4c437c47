import { describe, expect, it } from "vitest";
import { INITIAL_SCAN_STATE, type ScanState } from "../scan-state/scanReducer";
import { isPartial, partialScanText } from "./Banners";

const cancelled = (entriesScanned: number): ScanState => ({
  ...INITIAL_SCAN_STATE,
  status: "cancelled",
  entriesScanned,
  summary: { root: "/r", totalLogicalBytes: 1, totalAllocatedBytes: 1, fileCount: 5, directoryCount: 2, symlinkCount: 1, errorCount: 0, cancelled: true },
});

describe("partialScanText", () => {
  it.each<[string, ScanState, boolean, string]>([
    ["a cancelled walk counts its entries", cancelled(906155), false, "Cancelled after 906,155 entries: sizes so far. Folders not walked are marked."],
    ["without progress events the summary's counts", cancelled(0), false, "Cancelled after 8 entries: sizes so far. Folders not walked are marked."],
    ["a scan file read part way has no marks", cancelled(12), true, "Reading stopped after 12 entries: sizes so far."],
    ["a refreshed folder of a cancelled scan counts the whole tree", { ...cancelled(40), status: "complete" }, false, "Cancelled after 8 entries: sizes so far. Folders not walked are marked."],
  ])("%s", (_label, scan, imported, text) => {
    expect(partialScanText(scan, imported)).toBe(text);
  });
});

describe("isPartial", () => {
  it.each<[string, ScanState, boolean]>([
    ["a cancelled walk", cancelled(3), true],
    ["a refresh of part of a cancelled walk", { ...cancelled(3), status: "complete" }, true],
    ["a finished walk", { ...cancelled(3), status: "complete", summary: { ...cancelled(3).summary!, cancelled: false } }, false],
    ["a walk that runs", { ...INITIAL_SCAN_STATE, status: "running" }, false],
  ])("%s", (_label, scan, partial) => {
    expect(isPartial(scan)).toBe(partial);
  });
});
