import { describe, expect, it, vi } from "vitest";
import type { SavedScan, ScanSummary } from "../../client/types";
import { settle, setup, summary } from "../../testing/workspaceHarness";
import { rootUnreadableBySummary } from "./unreadableRoot";

// A walk of /r that could not open /r itself: the root alone, nothing in it, and its error.
const unreadable: ScanSummary = { root: "/r", totalLogicalBytes: 0, totalAllocatedBytes: 4096, fileCount: 0, directoryCount: 1, symlinkCount: 0, errorCount: 1 };
const rootError = { path: "/r", message: "Permission denied (os error 13)" };
const emptyRoot = { getChildren: vi.fn(async () => ({ items: [], total: 0, offset: 0, limit: 1000 })) };

describe("a root that could not be read", () => {
  it("says so in the banner, the table and the map instead of showing an empty folder", async () => {
    const getErrors = vi.fn(async () => ({ items: [rootError], total: 1, offset: 0, limit: 10 }));
    const { workspace, send, state } = setup({ ...emptyRoot, getErrors });
    await workspace.start();
    await workspace.beginScan("/r");
    await send(0, { type: "started", root: "/r" }, { type: "error", ...rootError }, { type: "completed", summary: unreadable });
    await settle();
    expect(state().errorMessage).toBe("Could not read /r: Permission denied. Nothing in it is counted.");
    expect(state().unreadableRoot).toBe("Permission denied");
    // The next scan starts without it.
    await workspace.beginScan("/r");
    expect(state().unreadableRoot).toBeNull();
  });

  it.each([
    ["a root that shows entries", {}, [rootError]],
    ["errors of other paths only", emptyRoot, [{ path: "/r/gone", message: "No such file or directory (os error 2)" }]],
  ])("is not said for %s", async (_case, overrides, errors) => {
    const getErrors = vi.fn(async () => ({ items: errors, total: errors.length, offset: 0, limit: 10 }));
    const { workspace, send, state } = setup({ ...overrides, getErrors });
    await workspace.start();
    await workspace.beginScan("/r");
    await send(0, { type: "completed", summary: { ...unreadable, fileCount: 1 } });
    await settle();
    expect(state()).toMatchObject({ errorMessage: null, unreadableRoot: null });
  });

  it("is no size in the recent folders: choosing it scans again, and it is not shown at start", async () => {
    const saved = (id: string, root: string, scanned: ScanSummary): SavedScan => ({ id, root, savedAt: "2026-12-13T10:00:00Z", summary: { ...scanned, root } });
    const { client, workspace } = setup({ listSavedScans: vi.fn(async () => [saved("s-locked", "/locked", unreadable), saved("s-r", "/r", summary)]) });
    await workspace.start();
    expect(client.openSavedScan).toHaveBeenCalledWith("s-r", expect.any(Function));
    await workspace.openRecent("/locked");
    expect(client.startScan).toHaveBeenCalledWith("/locked", expect.anything(), expect.any(Function));
    expect(client.openSavedScan).toHaveBeenCalledTimes(1);
  });

  it.each([
    [unreadable, true],
    [{ ...unreadable, errorCount: 0 }, false],
    [{ ...unreadable, fileCount: 1, totalLogicalBytes: 10 }, false],
    [{ ...unreadable, directoryCount: 2 }, false],
  ])("is told from a saved scan's summary alone: %o is %s", (scanned, expected) => {
    expect(rootUnreadableBySummary(scanned)).toBe(expected);
  });
});
