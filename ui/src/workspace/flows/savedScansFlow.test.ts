import { describe, expect, it, vi } from "vitest";
import type { SavedScan, ScanEvent } from "../../client/types";
import { settle, setup, status, summary } from "../../testing/workspaceHarness";
import { DEFAULT_SCAN_OPTIONS } from "../state";

const saved = (id: string, root: string, savedAt: string): SavedScan => ({ id, root, savedAt, summary: { ...summary, root } });
const older = saved("s-old", "/r", "2026-12-01T10:00:00Z");
const newest = saved("s-new", "/r", "2026-12-13T10:00:00Z");
const elsewhere = saved("s-else", "/other", "2026-12-10T10:00:00Z");

describe("saved scans", () => {
  it("shows the newest saved scan at start, without item actions, and Rescan walks its root", async () => {
    const { client, workspace, send, state } = setup({ listSavedScans: vi.fn(async () => [newest, elsewhere, older]) });
    await workspace.start();
    expect(client.openSavedScan).toHaveBeenCalledWith("s-new", expect.any(Function));
    expect(state()).toMatchObject({ currentRoot: "/r", sourceFile: null, savedScan: { id: "s-new", savedAt: newest.savedAt } });
    await send(0, { type: "started", root: "/r" }, { type: "completed", summary });
    expect(state().shownScanId).toBe("scan-1");
    expect(workspace.itemActionsOff()).toMatch(/saved scan/);

    await workspace.rescan();
    expect(client.startScan).toHaveBeenCalledWith("/r", DEFAULT_SCAN_OPTIONS, expect.any(Function));
    expect(state().savedScan).toBeNull();
  });

  it("opens a recent folder's saved scan at once, and scans a folder without one", async () => {
    const { client, workspace, state } = setup({ listSavedScans: vi.fn(async () => [elsewhere]) });
    await workspace.start();
    await workspace.openRecent("/r");
    expect(client.startScan).toHaveBeenCalledTimes(1);
    await workspace.openRecent("/other");
    expect(client.openSavedScan).toHaveBeenLastCalledWith("s-else", expect.any(Function));
    expect(state().savedScan?.id).toBe("s-else");
  });

  it("takes the save notices out of the events: a save lists anew, a failed save is told once", async () => {
    const listSavedScans = vi.fn(async (): Promise<SavedScan[]> => []);
    const { workspace, send, state } = setup({ listSavedScans });
    await workspace.start();
    await workspace.beginScan("/r");
    await send(0, { type: "started", root: "/r" }, { type: "completed", summary });
    listSavedScans.mockResolvedValue([saved("s-own", "/r", "2026-12-16T10:00:00Z"), older]);
    await send(0, { type: "saved", savedId: "s-own" } as unknown as ScanEvent);
    expect(state().scan.status).toBe("complete");
    expect(workspace.savedScans.getState().list.map((scan) => scan.id)).toEqual(["s-own", "s-old"]);
    // The scan's own saved state is no base to compare it with.
    expect(workspace.savedScans.bases().map((scan) => scan.id)).toEqual(["s-old"]);

    const failed = { type: "saveFailed", message: "No space left on device" } as unknown as ScanEvent;
    await send(0, failed);
    expect(workspace.savedScans.getState().saveFailure).toBe("No space left on device");
    workspace.savedScans.dismissSaveFailure();
    await workspace.beginScan("/r");
    await send(1, { type: "completed", summary }, failed);
    expect(workspace.savedScans.getState().saveFailure).toBeNull();
  });

  it("compares the scan on screen with a saved scan read on the side, and lets it go with the scan", async () => {
    let reads = 0;
    const { client, workspace, send } = setup({
      listSavedScans: vi.fn(async () => []),
      // The saved scan is read on the side: running at first, then complete.
      getScanSummary: vi.fn(async (id: string) => status(id, id === "scan-2" && reads++ === 0 ? "running" : "complete")),
      compareScans: vi.fn(async () => ({ grewBytes: 900, shrankBytes: 150, added: 1, removed: 2 })),
    });
    await workspace.start();
    await workspace.beginScan("/r");
    await send(0, { type: "started", root: "/r" }, { type: "completed", summary });
    await workspace.savedScans.showChanges(older);
    expect(client.openSavedScan).toHaveBeenCalledWith("s-old", null);
    expect(client.compareScans).toHaveBeenCalledWith("scan-1", "scan-2");
    expect(client.getTopChanges).toHaveBeenCalledWith("scan-1", "scan-2", "grew", 20);
    expect(client.getRemoved).toHaveBeenCalledWith("scan-1", "scan-2", 0, 0, 50);
    expect(workspace.savedScans.getState().changes).toMatchObject({ loading: false, totals: { grewBytes: 900 }, failure: null });

    await workspace.beginScan("/r");
    await send(1, { type: "completed", summary });
    await settle();
    expect(workspace.savedScans.getState().changes).toBeNull();
    expect(client.releaseScan).toHaveBeenCalledWith("scan-2");
  });

  it("says why scans could not be compared", async () => {
    const { workspace, send } = setup({
      compareScans: vi.fn(async () => Promise.reject({ kind: "invalidPath", message: { message: "the scan s is of /x, not of /r" } })),
    });
    await workspace.start();
    await workspace.beginScan("/r");
    await send(0, { type: "completed", summary });
    await workspace.savedScans.showChanges(older);
    expect(workspace.savedScans.getState().changes?.failure).toMatch(/not of \/r/);
  });
});
