import { describe, expect, it, vi } from "vitest";
import type { BackendClient } from "../client/client";
import type { NodeInfo, NodeKind, ScanEvent, ScanStatus, ScanSummary, Settings } from "../client/types";
import { deferred } from "../testing/fixtures";
import { DEFAULT_SCAN_OPTIONS } from "./state";
import { exportFileName, IMPORTED_SCAN_REASON, Workspace } from "./workspace";

const summary: ScanSummary = { root: "/r", totalLogicalBytes: 100, totalAllocatedBytes: 120, fileCount: 3, directoryCount: 2, errorCount: 0 };
const status = (scanId: string, phase: ScanStatus["status"], extra: Partial<ScanStatus> = {}): ScanStatus => ({
  scanId,
  status: phase,
  stale: false,
  summary: null,
  errorMessage: null,
  ...extra,
});
const row = (id: number, childCount = 0, kind: NodeKind = "directory"): NodeInfo => ({
  id,
  name: `n${id}`,
  path: `/r/n${id}`,
  kind,
  logicalBytes: id,
  allocatedBytes: id,
  childCount,
  percentOfRoot: 1,
});

// A hand-driven backend: a test settles each answer when it wants, through deferred promises.
function setup(overrides: Partial<BackendClient> = {}) {
  const channels: ((event: ScanEvent) => void)[] = [];
  let nextId = 1;
  const client: BackendClient = {
    listVolumes: vi.fn(async () => []),
    pickFolder: vi.fn(async () => "/picked"),
    pickScanFile: vi.fn(async () => "/files/server.json"),
    pickExportFile: vi.fn(async () => "/out/r.json"),
    openScanFile: vi.fn(async (_path, onEvent) => {
      channels.push(onEvent);
      return { scanId: `scan-${nextId++}` };
    }),
    exportScan: vi.fn(async () => undefined),
    getSettings: vi.fn(async (): Promise<Settings> => ({ recentRoots: ["/old"], favoriteRoots: ["/fav"] })),
    saveSettings: vi.fn(async () => undefined),
    startScan: vi.fn(async (_root, _options, onEvent) => {
      channels.push(onEvent);
      return { scanId: `scan-${nextId++}` };
    }),
    cancelScan: vi.fn(async (id: string) => status(id, "running")),
    getScanSummary: vi.fn(async (id: string) => status(id, "complete")),
    getChildren: vi.fn(async (_id, nodeId: number | null) => ({ items: nodeId === null ? [row(1, 2), row(2, 0, "file")] : [row(10), row(11)], total: 2, offset: 0, limit: 1000 })),
    getTopItems: vi.fn(async () => [row(2, 0, "file")]),
    getExtensionBreakdown: vi.fn(async () => [{ extension: "mov", logicalBytes: 5 }]),
    revealItem: vi.fn(async () => undefined),
    openItem: vi.fn(async () => undefined),
    trashItem: vi.fn(async (id: string) => status(id, "complete", { stale: true })),
    refreshFolder: vi.fn(async (_id, _node, onEvent) => {
      channels.push(onEvent);
      return { scanId: `scan-${nextId++}` };
    }),
    releaseScan: vi.fn(async () => undefined),
    getErrors: vi.fn(async (_id, offset: number) => ({ items: [], total: 0, offset, limit: 5000 })),
    getTreemap: vi.fn(),
    // Node 10 lies in folder 1; every other node directly below the root.
    getNodePath: vi.fn(async (_id: string, nodeId: number) =>
      nodeId === 10 ? [row(0, 2), row(1, 2), row(10)] : [row(0, 2), row(nodeId)],
    ),
    getLayout: vi.fn(async () => ({ mapShown: false, mapShare: 0.3 })),
    saveLayout: vi.fn(async () => undefined),
    findNodes: vi.fn(async (_id: string, query: string) => ({ total: 1500, items: query === "none" ? [] : [row(10, 0, "file"), row(2, 0, "file")] })),
    getTheme: vi.fn(async () => "dark" as const),
    saveTheme: vi.fn(async () => undefined),
    ...overrides,
  };
  const frames: (() => void)[] = [];
  const confirm = vi.fn(() => true);
  const workspace = new Workspace(client, { confirm, scheduleFrame: (run) => frames.push(run), statusPollMs: 10, findDelayMs: 5 });
  // Delivers events on a scan's channel, then lets the frame and every pending answer run.
  const flushFrames = () => {
    while (frames.length) frames.shift()?.();
  };
  const send = async (channel: number, ...events: ScanEvent[]) => {
    events.forEach((event) => channels[channel]?.(event));
    flushFrames();
    await settle();
  };
  return { client, workspace, send, flushFrames, confirm, state: () => workspace.getState() };
}

const settle = () => new Promise((done) => setTimeout(done, 0));

describe("start-up", () => {
  it("loads volumes and settings apart: one failing keeps the other", async () => {
    const { workspace, state } = setup({
      listVolumes: vi.fn(async () => Promise.reject("volumes unavailable")),
    });
    await workspace.start();
    expect(state().settings).toEqual({ recentRoots: ["/old"], favoriteRoots: ["/fav"] });
    expect(state().errorMessage).toBe("volumes unavailable");
  });
});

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
    await workspace.toggleRow(row(1, 2));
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

describe("settings", () => {
  it("are not saved over the stored lists before they have loaded", async () => {
    const load = deferred<Settings>();
    const { client, workspace, state } = setup({ getSettings: vi.fn(() => load.promise) });
    const started = workspace.start();
    await workspace.beginScan("/r");
    await workspace.toggleFavorite("/r");
    expect(client.saveSettings).not.toHaveBeenCalled();
    load.resolve({ recentRoots: ["/a", "/b"], favoriteRoots: ["/f"] });
    await started;
    await settle();
    const expected = { recentRoots: ["/r", "/a", "/b"], favoriteRoots: ["/f", "/r"] };
    expect(state().settings).toEqual(expected);
    expect(client.saveSettings).toHaveBeenCalledTimes(1);
    expect(client.saveSettings).toHaveBeenCalledWith(expected);
  });

  it("are never saved when they failed to load", async () => {
    const { client, workspace, state } = setup({ getSettings: vi.fn(() => Promise.reject(new Error("stored settings are not an object"))) });
    await workspace.start();
    await workspace.beginScan("/r");
    await workspace.toggleFavorite("/r");
    expect(client.saveSettings).not.toHaveBeenCalled();
    expect(state().settings.favoriteRoots).toEqual(["/r"]);
    expect(client.startScan).toHaveBeenCalled();
    // The banner went with the scan's start; the sidebar's note stays.
    expect(state().errorMessage).toBeNull();
    expect(state().settingsUnreadable).toBe(true);
  });

  it("clear the unreadable note once they load", async () => {
    const getSettings = vi.fn<BackendClient["getSettings"]>().mockRejectedValueOnce("damaged");
    getSettings.mockResolvedValue({ recentRoots: ["/a"], favoriteRoots: [] });
    const { workspace, state } = setup({ getSettings });
    await workspace.start();
    expect(state().settingsUnreadable).toBe(true);
    await workspace.start();
    expect(state().settingsUnreadable).toBe(false);
    expect(state().settings.recentRoots).toEqual(["/a"]);
  });

  it("report a failed favorite save and a failed picker in the banner", async () => {
    const { workspace, state } = setup({
      saveSettings: vi.fn(() => Promise.reject("the settings file cannot be written")),
      pickFolder: vi.fn(() => Promise.reject("no picker")),
    });
    await workspace.start();
    await workspace.toggleFavorite("/x");
    expect(state().errorMessage).toBe("the settings file cannot be written");
    await workspace.chooseFolder();
    expect(state().errorMessage).toBe("no picker");
  });
});

describe("the table", () => {
  async function finished(overrides: Partial<BackendClient> = {}) {
    const harness = setup(overrides);
    await harness.workspace.start();
    await harness.workspace.beginScan("/r");
    await harness.send(0, { type: "completed", summary });
    return harness;
  }

  it("fetches a folder's children once and keeps them for reopening", async () => {
    const { client, workspace, state } = await finished();
    const folder = row(1, 2);
    await workspace.toggleRow(folder);
    await workspace.toggleRow(folder);
    expect(state().expanded.has(1)).toBe(false);
    await workspace.toggleRow(folder);
    expect(state().expanded.has(1)).toBe(true);
    expect(vi.mocked(client.getChildren).mock.calls.filter(([, node]) => node === 1)).toHaveLength(1);
    await workspace.toggleRow(row(2, 0, "file"));
    expect(state().expanded.has(2)).toBe(false);
  });

  it("keeps a folder closed when its children fail to load", async () => {
    const getChildren = vi.fn(async (_id: string, nodeId: number | null) =>
      nodeId === null ? { items: [row(1, 2)], total: 1, offset: 0, limit: 1000 } : Promise.reject({ kind: "invalidNode", message: { message: "node 1 does not exist in this scan" } }),
    );
    const { workspace, state } = await finished({ getChildren });
    await workspace.toggleRow(row(1, 2));
    expect(state().expanded.has(1)).toBe(false);
    expect(state().errorMessage).toBe("node 1 does not exist in this scan");
  });

  it("asks before trashing and sends nothing on no", async () => {
    const { client, workspace, confirm, state } = await finished();
    confirm.mockReturnValueOnce(false);
    await workspace.trashRow(row(2, 0, "file"));
    expect(confirm).toHaveBeenCalledWith("Move /r/n2 to Trash?");
    expect(client.trashItem).not.toHaveBeenCalled();
    await workspace.trashRow(row(2, 0, "file"));
    expect(client.trashItem).toHaveBeenCalledWith("scan-1", 2);
    expect(state().stale).toBe(true);
    expect(state().children.get(0)?.map((n) => n.id)).toEqual([1, 2]);
  });

  it("ends a partly loaded folder with a row that appends the next page", async () => {
    // A folder of 2,500 children, served in pages of at most 1,000.
    const all = Array.from({ length: 2500 }, (_, i) => row(100 + i, 0, "file"));
    const getChildren = vi.fn(async (_id: string, nodeId: number | null, _sort: unknown, offset: number, limit: number) =>
      nodeId === null ? { items: [row(1, 2500)], total: 1, offset, limit } : { items: all.slice(offset, offset + limit), total: all.length, offset, limit },
    );
    const { workspace, state } = await finished({ getChildren });
    await workspace.toggleRow(row(1, 2500));
    expect(state().children.get(1)).toHaveLength(1000);
    expect(state().childTotals.get(1)).toBe(2500);
    await Promise.all([workspace.showMore(1), workspace.showMore(1)]);
    await workspace.showMore(1);
    expect(getChildren.mock.calls.filter(([, node]) => node === 1).map(([, , , offset]) => offset)).toEqual([0, 1000, 2000]);
    expect(state().children.get(1)?.map((n) => n.id)).toEqual(all.map((n) => n.id));
  });

  it("drops a page that arrives after the results were reloaded", async () => {
    const page = deferred<{ items: NodeInfo[]; total: number; offset: number; limit: number }>();
    const { client, workspace, state } = await finished();
    await workspace.toggleRow(row(1, 2));
    vi.mocked(client.getChildren).mockReturnValueOnce(page.promise);
    const more = workspace.showMore(1);
    workspace.changeSort("name");
    page.resolve({ items: [row(12)], total: 3, offset: 2, limit: 1000 });
    await more;
    await settle();
    expect(state().children.has(1)).toBe(false);
  });

  it("puts a failed open in the banner", async () => {
    const { workspace, state } = await finished({ openItem: vi.fn(() => Promise.reject({ kind: "io", message: { message: "no handler" } })) });
    await workspace.openRow(row(2, 0, "file"));
    expect(state().errorMessage).toBe("no handler");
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

describe("refreshing a folder", () => {
  const folder = { ...row(1, 2), path: "/r/n1" };
  const inFolder = (id: number, name: string): NodeInfo => ({ ...row(id, 0, "file"), name, path: `/r/n1/${name}` });
  // The refreshed tree numbers its nodes anew: the same folder is node 5 there.
  const getChildren = vi.fn(async (scanId: string, nodeId: number | null) => {
    const items =
      scanId === "scan-1"
        ? nodeId === null ? [folder, row(2, 0, "file")] : [inFolder(10, "a"), inFolder(11, "b")]
        : nodeId === null ? [{ ...folder, id: 5 }] : [inFolder(50, "c")];
    return { items, total: items.length, offset: 0, limit: 1000 };
  });

  async function shown(overrides: Partial<BackendClient> = {}) {
    getChildren.mockClear();
    const harness = setup({ getChildren, ...overrides });
    await harness.workspace.start();
    await harness.workspace.beginScan("/r");
    await harness.send(0, { type: "completed", summary });
    await harness.workspace.toggleRow(folder);
    return harness;
  }

  it("shows the folder's walk, then the new tree with the open folders kept, and releases the old scan", async () => {
    const { client, workspace, send, state } = await shown();
    await workspace.refreshRow(folder);
    expect(client.refreshFolder).toHaveBeenCalledWith("scan-1", 1, expect.any(Function));
    expect(state().scan).toMatchObject({ status: "running", root: "/r/n1" });
    expect(state().scanId).toBe("scan-2");
    expect(client.releaseScan).not.toHaveBeenCalled();

    await send(1, { type: "progress", entriesScanned: 1, bytesScanned: 3, currentPath: "/r/n1/c" });
    expect(state().scan.entriesScanned).toBe(1);
    await send(1, { type: "completed", summary: { ...summary, totalLogicalBytes: 7 } });
    await settle();
    expect(state().scan).toMatchObject({ status: "complete", summary: { totalLogicalBytes: 7 } });
    expect(state().children.get(0)?.map((n) => n.id)).toEqual([5]);
    expect(state().children.get(5)?.map((n) => n.name)).toEqual(["c"]);
    expect([...state().expanded]).toEqual([0, 5]);
    expect(client.releaseScan).toHaveBeenCalledWith("scan-1");
  });

  it("brings the refreshed scan back as it was when the refresh is cancelled", async () => {
    const { client, workspace, send, state } = await shown();
    const before = state();
    await workspace.refreshRow(folder);
    await workspace.cancelCurrentScan();
    expect(client.cancelScan).toHaveBeenCalledWith("scan-2");
    await send(1, { type: "cancelled", summary });
    await settle();
    expect(state().scanId).toBe("scan-1");
    expect(state().scan).toBe(before.scan);
    expect(state().children).toBe(before.children);
    expect(state().expanded.has(1)).toBe(true);
    expect(client.releaseScan).toHaveBeenCalledWith("scan-2");
    expect(getChildren.mock.calls.filter(([id, node]) => id === "scan-1" && node === null)).toHaveLength(1);
  });

  it.each([
    ["the refreshed folder, under its new id", folder, 5],
    ["an item the refresh no longer finds: none", inFolder(10, "a"), null],
  ])("carries the selection into the refreshed tree by path: %s", async (_label, selected, expected) => {
    const { workspace, send, state } = await shown();
    workspace.selectRow(selected);
    await workspace.refreshRow(folder);
    await send(1, { type: "completed", summary });
    await settle();
    expect(state().scanId).toBe("scan-2");
    expect(state().selectedId).toBe(expected);
  });

  it("keeps the scan and shows why when the refresh is refused", async () => {
    const refused = { kind: "invalidPath", message: { message: "/r/n1: No such file or directory (os error 2)" } };
    const { workspace, state } = await shown({ refreshFolder: vi.fn(() => Promise.reject(refused)) });
    await workspace.refreshRow(folder);
    expect(state()).toMatchObject({ scanId: "scan-1", scan: { status: "complete" } });
    expect(state().errorMessage).toBe("/r/n1: No such file or directory (os error 2)");
  });

  it.each([
    ["both trashed items lie in one open folder", ["/r/n1/a", "/r/n1/b"], 1],
    ["their common folder was never opened", ["/r/n1/a", "/r/zz/q"], 0],
    ["nothing was trashed from this page", [], 0],
  ])("the badge's Refresh walks the closest known folder: %s", async (_label, trashed, expected) => {
    const { client, workspace } = await shown();
    for (const path of trashed) await workspace.trashRow({ ...row(99, 0, "file"), path });
    await workspace.refreshStale();
    expect(client.refreshFolder).toHaveBeenCalledWith("scan-1", expected, expect.any(Function));
  });

  it("copies every unreadable path, a page at a time", async () => {
    const errors = Array.from({ length: 7000 }, (_, i) => ({ path: `/r/e${i}`, message: "Permission denied (os error 13)" }));
    const { client, workspace } = await shown({
      getErrors: vi.fn(async (_id, offset: number, limit: number) => ({ items: errors.slice(offset, offset + limit), total: errors.length, offset, limit })),
    });
    const text = await workspace.errorsText();
    expect(client.getErrors).toHaveBeenCalledTimes(2);
    expect(text.split("\n")).toHaveLength(7000);
    expect(text.split("\n")[6999]).toBe("/r/e6999: Permission denied (os error 13)");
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
    await workspace.openRow(row(2));
    await workspace.revealRow(row(2));
    await workspace.trashRow(row(2));
    await workspace.refreshRow(row(1));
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

describe("map and selection", () => {
  async function finished(overrides: Partial<BackendClient> = {}) {
    const setupResult = setup(overrides);
    await setupResult.workspace.start();
    await setupResult.workspace.beginScan("/r");
    await setupResult.send(0, { type: "completed", summary });
    return setupResult;
  }

  it("reveals a node: opens its ancestors, selects it and asks the table to show it", async () => {
    const { workspace, client, state } = await finished();
    await workspace.revealNode(10);
    expect(client.getChildren).toHaveBeenLastCalledWith("scan-1", 1, state().sort, 0, 1000);
    expect(state().expanded.has(1)).toBe(true);
    expect(state().selectedId).toBe(10);
    expect(state().revealCount).toBe(1);
    workspace.selectRow(row(2, 0, "file"));
    expect(state().selectedId).toBe(2);
    expect(state().revealCount).toBe(1);
  });

  it("keeps the selection across a re-sort, opening its folder again and showing its row", async () => {
    const { workspace, state } = await finished();
    await workspace.revealNode(10);
    workspace.changeSort("name");
    await settle();
    await settle();
    expect(state().sort).toEqual({ by: "name", direction: "desc" });
    expect(state().selectedId).toBe(10);
    expect([...state().expanded]).toEqual([0, 1]);
    expect(state().revealCount).toBe(2);
  });

  it("zooms the map in along the node's path and out one level at a time", async () => {
    const { workspace, state } = await finished();
    await workspace.zoomMap(10);
    expect(state().mapPath.map((node) => node.id)).toEqual([0, 1, 10]);
    expect(workspace.zoomOut()).toBe(true);
    expect(state().mapPath.map((node) => node.id)).toEqual([0, 1]);
    expect(workspace.zoomOut()).toBe(true);
    expect(state().mapPath).toEqual([]);
    expect(workspace.zoomOut()).toBe(false);
    await workspace.zoomMap(1);
    await workspace.beginScan("/other");
    expect(state().mapPath).toEqual([]);
    expect(state().selectedId).toBeNull();
  });

  it("loads the stored layout and saves each change of it", async () => {
    const { workspace, client, state } = await finished();
    expect(state().layout).toEqual({ mapShown: false, mapShare: 0.3 });
    workspace.showMap(true);
    workspace.resizeMap(0.99, false);
    expect(client.saveLayout).toHaveBeenCalledTimes(1);
    workspace.resizeMap(0.5, true);
    expect(client.saveLayout).toHaveBeenLastCalledWith({ mapShown: true, mapShare: 0.5 });
    expect(state().layout).toEqual({ mapShown: true, mapShare: 0.5 });
  });
});

describe("find", () => {
  async function finished(overrides: Partial<BackendClient> = {}) {
    const harness = setup(overrides);
    await harness.workspace.start();
    await harness.workspace.beginScan("/r");
    await harness.send(0, { type: "completed", summary });
    return harness;
  }
  const rest = () => new Promise((done) => setTimeout(done, 20));

  it("searches the shown scan once typing rests, and a result reveals its item in the table", async () => {
    const { workspace, client, state } = await finished();
    workspace.setFindQuery("n");
    workspace.setFindQuery("n1");
    expect(state().find).toMatchObject({ query: "n1", open: true });
    await rest();
    expect(client.findNodes).toHaveBeenCalledTimes(1);
    expect(client.findNodes).toHaveBeenCalledWith("scan-1", "n1", 1000);
    expect(state().find).toMatchObject({ answeredScanId: "scan-1", answeredQuery: "n1", total: 1500, highlight: 0 });
    expect(state().find.items.map((node) => node.id)).toEqual([10, 2]);

    workspace.highlightFound(5);
    expect(state().find.highlight).toBe(1);
    await workspace.revealFound(row(10, 0, "file"));
    expect(state().find).toMatchObject({ query: "n1", open: false });
    expect(state().selectedId).toBe(10);
    expect(state().expanded.has(1)).toBe(true);

    // Back in the field: the answer it has is shown again without asking.
    workspace.openFind();
    await rest();
    expect(state().find.open).toBe(true);
    expect(client.findNodes).toHaveBeenCalledTimes(1);
  });

  it("shows a refused search's reason; Escape's close clears the text and asks nothing more", async () => {
    const tooLong = "the query is longer than 1024 bytes";
    const { workspace, client, state } = await finished({ findNodes: vi.fn(async () => Promise.reject(tooLong)) });
    workspace.setFindQuery("x".repeat(2000));
    await rest();
    expect(state().find).toMatchObject({ failure: tooLong, items: [] });
    workspace.setFindQuery("y");
    workspace.closeFind();
    await rest();
    expect(client.findNodes).toHaveBeenCalledTimes(1);
    expect(state().find).toMatchObject({ query: "", open: false });
  });

  it("waits for a running scan's tree, is closed by a new scan, and searches that scan when opened again", async () => {
    const { workspace, client, send, state } = await finished();
    await workspace.beginScan("/r");
    workspace.setFindQuery("n");
    await rest();
    expect(client.findNodes).not.toHaveBeenCalled();
    await send(1, { type: "completed", summary });
    await rest();
    expect(client.findNodes).toHaveBeenCalledWith("scan-2", "n", 1000);

    await workspace.beginScan("/r");
    expect(state().find).toMatchObject({ query: "n", open: false });
    await send(2, { type: "completed", summary });
    workspace.openFind();
    await rest();
    expect(client.findNodes).toHaveBeenLastCalledWith("scan-3", "n", 1000);
    expect(state().find.answeredScanId).toBe("scan-3");
  });
});

describe("theme", () => {
  it("loads the stored choice and saves each new one; a failed save shows in the banner", async () => {
    const { workspace, client, state } = setup({ saveTheme: vi.fn(async () => Promise.reject("the settings file cannot be written")) });
    expect(state().theme).toBe("system");
    await workspace.start();
    expect(state().theme).toBe("dark");
    workspace.chooseTheme("light");
    expect(state().theme).toBe("light");
    expect(client.saveTheme).toHaveBeenCalledWith("light");
    await settle();
    expect(state().errorMessage).toBe("the settings file cannot be written");
  });

  it("keeps a choice made before the stored one arrived, and follows the system when none can be read", async () => {
    const stored = deferred<"dark">();
    const { workspace, state } = setup({ getTheme: vi.fn(() => stored.promise) });
    const started = workspace.start();
    workspace.chooseTheme("light");
    stored.resolve("dark");
    await started;
    expect(state().theme).toBe("light");

    const unreadable = setup({ getTheme: vi.fn(async () => Promise.reject("damaged")) });
    await unreadable.workspace.start();
    expect(unreadable.state().theme).toBe("system");
    expect(unreadable.state().errorMessage).toBeNull();
  });
});
