import { describe, expect, it, vi } from "vitest";
import type { NodeInfo, ScanEvent } from "../../client/types";
import { deferred } from "../../testing/fixtures";
import { inScan, settle, setup, row, status, summary } from "../../testing/workspaceHarness";
import { DEFAULT_SCAN_OPTIONS } from "../state";
import { exportFileName, IMPORTED_SCAN_REASON } from "../workspace";

describe("a scan", () => {
  it("shows a running scan at once, remembers the root, and loads the five results at its end", async () => {
    const { client, workspace, send, state } = setup();
    await workspace.start();
    const started = workspace.beginScan("/r");
    expect(state().scan).toMatchObject({ status: "running", root: "/r" });
    expect(state().settings.recentRoots).toEqual(["/r", "/old"]);
    await started;
    expect(client.saveSettings).toHaveBeenCalledWith({ recentRoots: ["/r", "/old"], favoriteRoots: ["/fav"] });
    expect(client.startScan).toHaveBeenCalledWith("/r", DEFAULT_SCAN_OPTIONS, expect.any(Function));
    expect(state().scanId).toBe("scan-1");

    await send(0, { type: "started", root: "/real/r" }, { type: "progress", entriesScanned: 4, bytesScanned: 40, currentPath: "/real/r/a" });
    expect(state().scan).toMatchObject({ status: "running", root: "/real/r", entriesScanned: 4 });
    await send(0, { type: "completed", summary });
    expect(client.getChildren).toHaveBeenCalledWith("scan-1", null, { by: "logicalBytes", direction: "desc" }, 0, 1000);
    expect(client.getTopItems).toHaveBeenCalledWith("scan-1", "files", 20);
    expect(client.getTopItems).toHaveBeenCalledWith("scan-1", "directories", 20);
    expect(client.getExtensionBreakdown).toHaveBeenCalledWith("scan-1", 20);
    expect(client.getScanSummary).toHaveBeenCalledWith("scan-1");
    expect(state().children.get(0)?.map((n) => n.id)).toEqual([1, 2]);
    expect(state().extensions).toHaveLength(1);
  });

  it("reloads the results with the new sort and closes open folders", async () => {
    const { client, workspace, send, state } = setup();
    await workspace.start();
    await workspace.beginScan("/r");
    await send(0, { type: "completed", summary });
    await workspace.toggleRow(inScan("scan-1", row(1, 2)));
    expect(state().expanded.has(1)).toBe(true);
    workspace.changeSort("logicalBytes");
    await settle();
    expect(client.getChildren).toHaveBeenLastCalledWith("scan-1", null, { by: "logicalBytes", direction: "asc" }, 0, 1000);
    expect([...state().expanded]).toEqual([0]);
  });

  it("cancels a scan whose id has not arrived yet as soon as it does", async () => {
    const start = deferred<{ scanId: string }>();
    const { client, workspace, state } = setup({ startScan: vi.fn(() => start.promise) });
    await workspace.start();
    const begun = workspace.beginScan("/r");
    await workspace.cancelCurrentScan();
    expect(client.cancelScan).not.toHaveBeenCalled();
    start.resolve({ scanId: "late" });
    await begun;
    expect(client.cancelScan).toHaveBeenCalledWith("late");
    expect(state().scan.status).toBe("running");
  });

  it("loads the results when the scan id arrives after the scan has ended", async () => {
    const start = deferred<{ scanId: string }>();
    let channel: ((event: ScanEvent) => void) | undefined;
    const { client, workspace, flushFrames, state } = setup({
      startScan: vi.fn((_root, _options, onEvent) => {
        channel = onEvent;
        return start.promise;
      }),
    });
    await workspace.start();
    const begun = workspace.beginScan("/r");
    await settle();
    channel?.({ type: "completed", summary });
    flushFrames();
    expect(state().scan.status).toBe("complete");
    expect(client.getChildren).not.toHaveBeenCalled();
    start.resolve({ scanId: "late" });
    await begun;
    await settle();
    expect(client.getChildren).toHaveBeenCalledWith("late", null, expect.anything(), 0, 1000);
    expect(state().children.get(0)).toHaveLength(2);
  });

  it("asks before a cancel would leave partial sizes where a complete scan of the root was", async () => {
    const { client, workspace, send, confirm, state } = setup();
    await workspace.start();
    // The first walk had nothing complete to lose: cancelled without a question.
    await workspace.beginScan("/r");
    await workspace.cancelCurrentScan();
    expect(confirm).not.toHaveBeenCalled();
    expect(client.cancelScan).toHaveBeenLastCalledWith("scan-1");
    await send(0, { type: "completed", summary });
    await settle();

    await workspace.rescan();
    confirm.mockReturnValueOnce(false);
    await workspace.cancelCurrentScan();
    expect(confirm).toHaveBeenCalledWith(expect.stringContaining("Stop scanning /r?"));
    expect(client.cancelScan).not.toHaveBeenCalledWith("scan-2");
    expect(state().scan.status).toBe("running");
    await workspace.cancelCurrentScan();
    expect(client.cancelScan).toHaveBeenLastCalledWith("scan-2");

    // Partial results have nothing complete to lose, and a walk of another root is the user's
    // choice to leave the complete one: both are cancelled at once.
    await send(1, { type: "cancelled", summary: { ...summary, cancelled: true } });
    confirm.mockClear();
    await workspace.rescan();
    await workspace.cancelCurrentScan();
    expect(client.cancelScan).toHaveBeenLastCalledWith("scan-3");
    await send(2, { type: "completed", summary });
    await workspace.beginScan("/other");
    await workspace.cancelCurrentScan();
    expect(client.cancelScan).toHaveBeenLastCalledWith("scan-4");
    expect(confirm).not.toHaveBeenCalled();
  });

  it("puts a failed cancel in the banner", async () => {
    const { workspace, state } = setup({ cancelScan: vi.fn(() => Promise.reject({ kind: "scanNotFound", message: { scan_id: "scan-1" } })) });
    await workspace.start();
    await workspace.beginScan("/r");
    await workspace.cancelCurrentScan();
    expect(state().errorMessage).toBe("Scan not found: scan-1");
  });

  it("leaves the running view when the backend reports the scan failed", async () => {
    const { workspace, state } = setup({
      getScanSummary: vi.fn(async (id: string) => status(id, "failed", { errorMessage: "failed to read metadata for /r: gone" })),
    });
    await workspace.start();
    await workspace.beginScan("/r");
    await vi.waitFor(() => expect(state().scan.status).toBe("idle"));
    expect(state().errorMessage).toBe("failed to read metadata for /r: gone");
    expect(state().currentRoot).toBe("/r");
  });

  it("leaves the running view when the start fails", async () => {
    const { workspace, state } = setup({
      startScan: vi.fn(() => Promise.reject({ kind: "invalidPath", message: { message: "/r is not a directory" } })),
    });
    await workspace.start();
    await workspace.beginScan("/r");
    expect(state().scan.status).toBe("idle");
    expect(state().errorMessage).toBe("/r is not a directory");
  });

  it("starts the scan when the settings cannot be saved, and shows why after clearing the banner", async () => {
    const save = deferred<void>();
    const { client, workspace, send, state } = setup({
      listVolumes: vi.fn(() => Promise.reject("volumes unavailable")),
      saveSettings: vi.fn(() => save.promise),
    });
    await workspace.start();
    expect(state().errorMessage).toBe("volumes unavailable");
    const begun = workspace.beginScan("/r");
    expect(state().errorMessage).toBeNull();
    save.reject(new Error("No space left on device"));
    await begun;
    expect(client.startScan).toHaveBeenCalledWith("/r", DEFAULT_SCAN_OPTIONS, expect.any(Function));
    expect(state().errorMessage).toBe("No space left on device");
    expect(state().settings.recentRoots).toEqual(["/r", "/old"]);
    await send(0, { type: "completed", summary });
    expect(state().scan.status).toBe("complete");
    expect(state().children.get(0)).toHaveLength(2);
  });

  it("does not start a scan that a newer one replaced while its settings were saved", async () => {
    const firstSave = deferred<void>();
    const saveSettings = vi.fn().mockReturnValueOnce(firstSave.promise).mockResolvedValue(undefined);
    const { client, workspace, state } = setup({ saveSettings });
    await workspace.start();
    const first = workspace.beginScan("/first");
    const second = workspace.beginScan("/second");
    firstSave.resolve();
    await Promise.all([first, second]);
    expect(vi.mocked(client.startScan).mock.calls.map(([root]) => root)).toEqual(["/second"]);
    expect(state().settings.recentRoots).toEqual(["/second", "/first", "/old"]);
  });

  it("ignores the events and results of a scan that a newer one replaced", async () => {
    const firstResults = deferred<{ items: NodeInfo[]; total: number; offset: number; limit: number }>();
    const getChildren = vi.fn().mockReturnValueOnce(firstResults.promise).mockResolvedValue({ items: [row(7)], total: 1, offset: 0, limit: 1000 });
    const { workspace, send, state } = setup({ getChildren });
    await workspace.start();
    await workspace.beginScan("/first");
    await send(0, { type: "completed", summary });
    await workspace.beginScan("/second");
    await send(0, { type: "progress", entriesScanned: 999, bytesScanned: 1, currentPath: "/first/x" });
    expect(state().scan).toMatchObject({ status: "running", root: "/second", entriesScanned: 0 });
    firstResults.resolve({ items: [row(1)], total: 1, offset: 0, limit: 1000 });
    await settle();
    expect(state().children.size).toBe(0);
    await send(1, { type: "completed", summary });
    expect(state().children.get(0)?.map((n) => n.id)).toEqual([7]);
  });
});

describe("a scan replaced by a new one", () => {
  const begin = async (harness: ReturnType<typeof setup>, root: string) => {
    await harness.workspace.beginScan(root);
    await settle();
  };

  it.each([
    ["is cancelled once the new scan has started, when it was still running", false, ["scan-1"]],
    ["is left alone when it had ended", true, []],
  ])("%s", async (_label, ended, cancelled) => {
    const harness = setup();
    await harness.workspace.start();
    await begin(harness, "/first");
    if (ended) await harness.send(0, { type: "completed", summary });
    await begin(harness, "/second");
    expect(vi.mocked(harness.client.cancelScan).mock.calls.map(([id]) => id)).toEqual(cancelled);
    expect(harness.state().scanId).toBe("scan-2");
  });

  it("is cancelled only after the new scan's start has answered", async () => {
    const second = deferred<{ scanId: string }>();
    const startScan = vi.fn().mockResolvedValueOnce({ scanId: "scan-1" }).mockReturnValueOnce(second.promise);
    const { client, workspace } = setup({ startScan });
    await workspace.start();
    await workspace.beginScan("/first");
    const begun = workspace.beginScan("/second");
    await settle();
    expect(client.cancelScan).not.toHaveBeenCalled();
    second.resolve({ scanId: "scan-2" });
    await begun;
    expect(client.cancelScan).toHaveBeenCalledWith("scan-1");
  });

  it("is cancelled when its own start answers after the page moved on", async () => {
    const first = deferred<{ scanId: string }>();
    const startScan = vi.fn().mockReturnValueOnce(first.promise).mockResolvedValue({ scanId: "scan-2" });
    const { client, workspace, state } = setup({ startScan });
    await workspace.start();
    const begunFirst = workspace.beginScan("/first");
    await settle();
    await workspace.beginScan("/second");
    first.resolve({ scanId: "scan-1" });
    await begunFirst;
    expect(client.cancelScan).toHaveBeenCalledWith("scan-1");
    expect(client.cancelScan).not.toHaveBeenCalledWith("scan-2");
    expect(state().scanId).toBe("scan-2");
  });

  it("keeps its failed cancel out of the banner", async () => {
    const harness = setup({ cancelScan: vi.fn(() => Promise.reject({ kind: "scanNotFound", message: { scan_id: "scan-1" } })) });
    await harness.workspace.start();
    await begin(harness, "/first");
    await begin(harness, "/second");
    expect(harness.state().errorMessage).toBeNull();
  });
});

describe("releasing scans", () => {
  it("releases the shown scan once the next one has taken its place, not before", async () => {
    const second = deferred<{ scanId: string }>();
    const startScan = vi.fn().mockResolvedValueOnce({ scanId: "scan-1" }).mockReturnValueOnce(second.promise);
    const { client, workspace, state } = setup({ startScan });
    await workspace.start();
    await workspace.beginScan("/r");
    const begun = workspace.beginScan("/s");
    await settle();
    expect(client.releaseScan).not.toHaveBeenCalled();
    second.resolve({ scanId: "scan-2" });
    await begun;
    expect(client.releaseScan).toHaveBeenCalledWith("scan-1");
    expect(state().scanId).toBe("scan-2");
  });

  it("releases a scan that a newer one replaced before it was shown, and never the shown one", async () => {
    const first = deferred<{ scanId: string }>();
    const startScan = vi.fn().mockReturnValueOnce(first.promise).mockResolvedValueOnce({ scanId: "scan-2" });
    const { client, workspace, state } = setup({ startScan, releaseScan: vi.fn(() => Promise.reject("gone already")) });
    await workspace.start();
    const begun = workspace.beginScan("/first");
    await settle();
    await workspace.beginScan("/second");
    first.resolve({ scanId: "scan-1" });
    await begun;
    expect(vi.mocked(client.releaseScan).mock.calls).toEqual([["scan-1"]]);
    expect(state().scanId).toBe("scan-2");
    expect(state().errorMessage).toBeNull();
  });
});

describe("scan events", () => {
  it("are folded into one state update per frame", async () => {
    const { workspace, send } = setup();
    await workspace.start();
    await workspace.beginScan("/r");
    const updates = vi.fn();
    workspace.subscribe(updates);
    const batch: ScanEvent[] = Array.from({ length: 5000 }, (_, i) => ({ type: "progress", entriesScanned: i + 1, bytesScanned: i, currentPath: "/r/x" }));
    await send(0, ...batch);
    expect(updates).toHaveBeenCalledTimes(1);
    expect(workspace.getState().scan.entriesScanned).toBe(5000);
  });
});

describe("scan files", () => {
  const completed = (root: string): ScanEvent[] => [
    { type: "started", root },
    { type: "completed", summary: { ...summary, root } },
  ];

  it("shows a file as a scan of the root it names, with item actions and refresh off and no recent root", async () => {
    const { client, workspace, send, state } = setup();
    await workspace.start();
    await workspace.chooseScanFile();
    expect(client.openScanFile).toHaveBeenCalledWith("/files/server.json", expect.any(Function));
    expect(client.saveSettings).not.toHaveBeenCalled();
    expect(state().sourceFile).toBe("/files/server.json");
    expect(state().scan.status).toBe("running");
    await send(0, ...completed("/srv/data"));
    expect(state().scan.root).toBe("/srv/data");
    expect(state().children.get(0)).toHaveLength(2);
    expect(workspace.itemActionsOff()).toBe(IMPORTED_SCAN_REASON);
    await workspace.openRow(inScan("scan-1", row(2)));
    await workspace.revealRow(inScan("scan-1", row(2)));
    await workspace.trashRow(inScan("scan-1", row(2)));
    await workspace.refreshRow(inScan("scan-1", row(1)));
    await workspace.refreshStale();
    expect(client.refreshFolder).not.toHaveBeenCalled();
    expect(client.openItem).not.toHaveBeenCalled();
    expect(client.revealItem).not.toHaveBeenCalled();
    expect(client.trashItem).not.toHaveBeenCalled();

    // Rescanning reads the file again; a walk afterwards turns the actions back on.
    await workspace.rescan();
    expect(client.openScanFile).toHaveBeenCalledTimes(2);
    await workspace.beginScan("/home");
    expect(state().sourceFile).toBeNull();
    expect(workspace.itemActionsOff()).toBeNull();
  });

  it("a refused file leaves the running view with its one line in the banner", async () => {
    const { workspace, send, state } = setup({
      getScanSummary: vi.fn(async (id: string) => status(id, "failed", { errorMessage: "/f.json: negative size -1 in `asize` at byte 43" })),
    });
    await workspace.openScanFile("/f.json");
    await send(0, { type: "started", root: "/r" });
    await new Promise((done) => setTimeout(done, 30));
    expect(state().scan.status).toBe("idle");
    expect(state().errorMessage).toBe("/f.json: negative size -1 in `asize` at byte 43");
  });

  it("reads a file under the scan on screen, which its results replace once read", async () => {
    const { client, workspace, send, state } = setup();
    await workspace.start();
    await workspace.beginScan("/r");
    await send(0, { type: "completed", summary });
    await workspace.openScanFile("/f.json");
    expect(state()).toMatchObject({ scanId: "scan-2", shownScanId: "scan-1", sourceFile: "/f.json", scan: { status: "running" } });
    expect(client.releaseScan).not.toHaveBeenCalled();
    await send(1, ...completed("/srv/data"));
    expect(state()).toMatchObject({ scanId: "scan-2", shownScanId: "scan-2" });
    expect(state().children.get(0)?.every((node) => node.scanId === "scan-2")).toBe(true);
    expect(client.releaseScan).toHaveBeenCalledWith("scan-1");
  });

  it.each([
    ["refused at once", { openScanFile: vi.fn(() => Promise.reject({ kind: "invalidPath", message: { message: "/f.json: No such file or directory (os error 2)" } })) }, "/f.json: No such file or directory"],
    [
      "found bad while read",
      { getScanSummary: vi.fn(async (id: string) => status(id, id === "scan-2" ? "failed" : "complete", { errorMessage: "/f.json: the file ends before the scan does (cut off?) at byte 30" })) },
      "/f.json: the file ends before the scan does (cut off?) at byte 30",
    ],
  ] as const)("a file %s leaves the scan on screen as it was, and says why in the banner", async (_case, overrides, reason) => {
    const { client, workspace, send, state } = setup(overrides);
    await workspace.start();
    await workspace.beginScan("/r");
    await send(0, { type: "completed", summary });
    await workspace.toggleRow(inScan("scan-1", row(1, 2)));
    const shown = state();
    await workspace.openScanFile("/f.json");
    await vi.waitFor(() => expect(state().errorMessage).toBe(reason));
    expect(state()).toMatchObject({ scanId: "scan-1", shownScanId: "scan-1", currentRoot: "/r", sourceFile: null, scan: shown.scan });
    expect(state().children).toBe(shown.children);
    expect(state().expanded.has(1)).toBe(true);
    expect(client.releaseScan).not.toHaveBeenCalledWith("scan-1");
    // The results on screen are not asked again, and the scan they came from still acts.
    await settle();
    expect(vi.mocked(client.getChildren).mock.calls.filter(([, nodeId]) => nodeId === null)).toHaveLength(1);
    expect(workspace.itemActionsOff()).toBeNull();
  });

  it("exports the finished scan to the file the save dialog names", async () => {
    const { client, workspace, send, state } = setup();
    await workspace.exportCurrentScan();
    expect(client.pickExportFile).not.toHaveBeenCalled(); // nothing on screen yet
    await workspace.beginScan("/r");
    await send(0, ...completed("/r"));
    await workspace.exportCurrentScan();
    expect(client.pickExportFile).toHaveBeenCalledWith("r.json");
    expect(client.exportScan).toHaveBeenCalledWith("scan-1", "/out/r.json");
    expect(state().errorMessage).toBeNull();
    expect(state().notice).toBe("Scan exported to /out/r.json");
    workspace.closeBanners();
    expect(state().notice).toBeNull();
  });

  it("a cancelled save dialog exports nothing; a failed export shows its error", async () => {
    const cancelled = setup({ pickExportFile: vi.fn(async () => null) });
    await cancelled.workspace.beginScan("/r");
    await cancelled.send(0, ...completed("/r"));
    await cancelled.workspace.exportCurrentScan();
    expect(cancelled.client.exportScan).not.toHaveBeenCalled();

    const failing = setup({ exportScan: vi.fn(async () => Promise.reject({ kind: "io", message: { message: "/out/r.json: cannot create a file there: Permission denied (os error 13)" } })) });
    await failing.workspace.beginScan("/r");
    await failing.send(0, ...completed("/r"));
    await failing.workspace.exportCurrentScan();
    expect(failing.state().errorMessage).toContain("Permission denied");
  });

  it("offers the scanned folder's name for the export", () => {
    expect(exportFileName("/home/ana/Music")).toBe("Music.json");
    expect(exportFileName("/")).toBe("scan.json");
    expect(exportFileName(null)).toBe("scan.json");
    expect(exportFileName("/srv/a:b")).toBe("a_b.json");
  });
});
