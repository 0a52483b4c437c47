import { describe, expect, it } from "vitest";
import type { ScanSummary } from "../client/types";
import { leftOutText } from "./leftOut";

const base: ScanSummary = { root: "/r", totalLogicalBytes: 0, totalAllocatedBytes: 0, fileCount: 0, directoryCount: 1, errorCount: 0 };

describe("what the totals left out", () => {
  it.each([
    ["a summary without the keys", {}, null],
    ["nothing left out", { otherFilesystems: 0, excludedEntries: 0, uncountedLinks: 0 }, null],
    ["one of each", { otherFilesystems: 1, excludedEntries: 1, uncountedLinks: 1 }, "1 other file system and 1 excluded item not counted · 1 hard link counted once"],
    ["several file systems and exclusions", { otherFilesystems: 3, excludedEntries: 2, uncountedLinks: 0 }, "3 other file systems and 2 excluded items not counted"],
    ["file systems only", { otherFilesystems: 2, excludedEntries: 0 }, "2 other file systems not counted"],
    ["exclusions only", { excludedEntries: 1200 }, "1,200 excluded items not counted"],
    ["hard links only", { uncountedLinks: 12 }, "12 hard links counted once"],
  ])("%s", (_case, keys, expected) => {
    expect(leftOutText({ ...base, ...keys })).toBe(expected);
  });

  it("is nothing before a scan has a summary", () => {
    expect(leftOutText(null)).toBeNull();
  });
});
