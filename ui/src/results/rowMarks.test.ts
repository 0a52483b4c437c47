import { describe, expect, it } from "vitest";
import type { NodeInfo } from "../client/types";
import { node } from "../testing/fixtures";
import { countsNothing, excludable, isMountPoint, linkExplanation, rowMark, scansOnItsOwn, sizeText } from "./rowMarks";

const folder = (extra: Partial<NodeInfo>): NodeInfo => ({ ...node(1), logicalBytes: 2048, allocatedBytes: 4096, ...extra });

describe("row marks", () => {
  it.each([
    ["a plain folder", {}, null, "2.0 KB", [false, false, true, false]],
    ["another file system", { skipped: "otherFilesystem", filesystemType: "tmpfs" }, "Other file system · tmpfs", "—", [true, true, false, false]],
    ["another file system of unknown type", { skipped: "otherFilesystem", filesystemType: null }, "Other file system", "—", [true, true, false, false]],
    ["a kernel file system", { skipped: "kernelFilesystem", filesystemType: "proc" }, "Kernel file system · proc", "—", [true, false, false, false]],
    ["a network file system", { skipped: "networkFilesystem", filesystemType: "nfs4" }, "Network file system · nfs4", "—", [true, true, false, false]],
    ["an excluded folder", { skipped: "excluded", filesystemType: null }, "Excluded", "—", [false, false, false, false]],
    ["a hard link counted elsewhere", { kind: "file", linkCount: 3, linkOf: 9 }, "Hard link", "2.0 KB", [false, false, false, true]],
    ["the counted path of a hard-linked file", { kind: "file", linkCount: 3, linkOf: null }, null, "2.0 KB", [false, false, false, false]],
  ] as const)("%s", (_case, extra, label, size, [mount, scannable, canExclude, uncounted]) => {
    const row = folder(extra as Partial<NodeInfo>);
    expect(rowMark(row)?.label ?? null).toBe(label);
    expect(sizeText(row, row.logicalBytes)).toBe(size);
    expect([isMountPoint(row), scansOnItsOwn(row), excludable(row), countsNothing(row)]).toEqual([mount, scannable, canExclude, uncounted]);
  });

  it("explain each reason, naming the file system's type and the path a link is counted at", () => {
    expect(rowMark(folder({ skipped: "kernelFilesystem", filesystemType: "proc" }))?.explanation).toContain("(proc)");
    expect(rowMark(folder({ skipped: "networkFilesystem", filesystemType: "nfs4" }))?.explanation).toContain("Enter network file systems");
    expect(linkExplanation("/r/a/original")).toBe("Another name of a file counted at /r/a/original: its size is shown but adds nothing to this folder.");
    expect(linkExplanation(null)).toContain("at another of its paths");
  });
});
