import { describe, expect, it } from "vitest";
import type { ScanSummary } from "../client/types";
import { recentDetail } from "./recentDetail";

const now = Date.parse("2026-12-16T10:00:00Z");
const scanned = (summary: Partial<ScanSummary>) => ({
  id: "s",
  root: "/r",
  savedAt: "2026-12-13T10:00:00Z",
  summary: { root: "/r", totalLogicalBytes: 2_000_000, totalAllocatedBytes: 2_000_000, fileCount: 3, directoryCount: 2, errorCount: 0, ...summary },
});

describe("a recent folder's line", () => {
  it.each([
    ["a folder scanned", scanned({}), "3 days ago · 1.9 MB"],
    ["an empty folder", scanned({ totalLogicalBytes: 0, fileCount: 0, directoryCount: 1 }), "3 days ago · 0 B"],
    ["a folder that could not be read", scanned({ totalLogicalBytes: 0, fileCount: 0, directoryCount: 1, errorCount: 1 }), "3 days ago · could not be read"],
  ])("%s", (_case, saved, line) => {
    expect(recentDetail(saved, now)).toBe(line);
  });
});
