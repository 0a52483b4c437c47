import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pushRecentRoot } from "../settings/settings";
import { client } from "./client";
import type { ShellBridge } from "./bridge";
import type { ScanEvent } from "./types";

const g = globalThis as Record<string, unknown>;

function installBridge(answers: Record<string, unknown> = {}) {
  const calls: [string, unknown][] = [];
  const bridge: ShellBridge = {
    invoke: vi.fn(async (command: string, args: object) => {
      calls.push([command, args]);
      return answers[command] ?? null;
    }),
    shell: vi.fn(async (operation: string, args: object) => {
      calls.push([`shell:${operation}`, args]);
      return answers[`shell:${operation}`] ?? null;
    }),
    createChannel: vi.fn(() => 7),
  };
  g.window = { __CORVANE__: bridge };
  return calls;
}

// A bridge whose store holds one settings file as a record of keys, as the application's does.
function installStore(file: Record<string, unknown>) {
  const bridge: ShellBridge = {
    invoke: vi.fn(async () => null),
    shell: vi.fn(async (operation: string, args: object) => {
      const { key, value } = args as { key: string; value: unknown };
      if (operation === "store_get") return file[key] ?? null;
      if (operation === "store_set") file[key] = value;
      return null;
    }),
    createChannel: vi.fn(() => 7),
  };
  g.window = { __CORVANE__: bridge };
  return file;
}

function installLocalStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  g.localStorage = {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
  };
  return items;
}

beforeEach(() => {
  delete g.window;
  delete g.localStorage;
});
afterEach(() => vi.useRealTimers());

describe("inside the application", () => {
  it("sends each command with its argument keys", async () => {
    const calls = installBridge({ start_scan: { scanId: "s" } });
    const sort = { by: "name", direction: "asc" } as const;
    const onEvent = () => undefined;
    await client.startScan("/r", { includeHidden: true, stayOnFilesystem: false, followSymlinks: false, computeAllocated: true }, onEvent);
    await client.getChildren("s", null, sort, 0, 1000);
    await client.getChildren("s", 4, sort, 0, 1000);
    await client.getTopItems("s", "files", 20);
    await client.getExtensionBreakdown("s", 20);
    await client.cancelScan("s");
    await client.getScanSummary("s");
    await client.openItem("s", 3, "/r/a");
    await client.revealItem("s", 3, "/r/a");
    await client.trashItem("s", 3, "/r/a");
    await client.listVolumes();
    await client.findNodes("s", "*.iso", 1000);
    expect(calls).toEqual([
      ["start_scan", { root: "/r", options: { includeHidden: true, stayOnFilesystem: false, followSymlinks: false, computeAllocated: true }, progress_channel: 7 }],
      ["get_children", { scan_id: "s", node_id: null, sort, offset: 0, limit: 1000 }],
      ["get_children", { scan_id: "s", node_id: 4, sort, offset: 0, limit: 1000 }],
      ["get_top_items", { scan_id: "s", kind: "files", limit: 20 }],
      ["get_extension_breakdown", { scan_id: "s", limit: 20 }],
      ["cancel_scan", { scan_id: "s" }],
      ["get_scan_summary", { scan_id: "s" }],
      ["open_item", { scan_id: "s", node_id: 3, expected_path: "/r/a" }],
      ["reveal_item", { scan_id: "s", node_id: 3, expected_path: "/r/a" }],
      ["trash_item", { scan_id: "s", node_id: 3, expected_path: "/r/a" }],
      ["list_volumes", {}],
      ["find_nodes", { scan_id: "s", query: "*.iso", limit: 1000 }],
    ]);
  });

  // The backend reads an action's arguments in this order, and checks the node's path against
  // the one the user was shown before it touches anything.
  const itemActions = [
    ["open_item", (path: string) => client.openItem("s", 6, path)],
    ["reveal_item", (path: string) => client.revealItem("s", 6, path)],
    ["trash_item", (path: string) => client.trashItem("s", 6, path)],
  ] as const;

  it.each(itemActions)("sends %s the scan, the node and the path shown, exactly as received", async (command, act) => {
    const calls = installBridge();
    const shown = "/r/p/Ünïcode name .txt ";
    await act(shown);
    expect(calls).toEqual([[command, { scan_id: "s", node_id: 6, expected_path: shown }]]);
    expect(Object.keys(calls[0]?.[1] as object)).toEqual(["scan_id", "node_id", "expected_path"]);
  });

  it("reads a scan's events from the bridge's line batches where it has them", async () => {
    installBridge({ start_scan: { scanId: "s" } });
    const bridge = (g.window as { __CORVANE__: ShellBridge }).__CORVANE__;
    let deliver: (text: string) => void = () => undefined;
    bridge.createLineChannel = vi.fn((onLines: (text: string) => void) => {
      deliver = onLines;
      return 9;
    });
    const events: ScanEvent[] = [];
    await client.startScan("/r", { includeHidden: true, stayOnFilesystem: false, followSymlinks: false, computeAllocated: true }, (e) => events.push(e));
    expect(bridge.invoke).toHaveBeenCalledWith("start_scan", expect.objectContaining({ progress_channel: 9 }));
    expect(bridge.createChannel).not.toHaveBeenCalled();
    deliver(['{"type":"started","root":"/r"}', '{"type":"progress","entriesScanned":1,"bytesScanned":2,"currentPath":"/r/a"}'].join("\n"));
    expect(events).toEqual([
      { type: "started", root: "/r" },
      { type: "progress", entriesScanned: 1, bytesScanned: 2, currentPath: "/r/a" },
    ]);
  });

  it("loads and saves the settings through the store, normalized", async () => {
    const calls = installBridge({ "shell:store_get": { recentRoots: ["/old", "/new"], favoriteRoots: ["/f"] } });
    expect(await client.getSettings()).toEqual({ recentRoots: ["/new", "/old"], favoriteRoots: ["/f"] });
    calls.length = 0;
    await client.saveSettings({ recentRoots: ["/new", "/old"], favoriteRoots: ["/f"] });
    expect(calls).toEqual([
      ["shell:store_load", { path: "settings.json" }],
      ["shell:store_set", { path: "settings.json", key: "roots", value: { recentRoots: ["/old", "/new"], favoriteRoots: ["/f"] } }],
      ["shell:store_save", { path: "settings.json" }],
    ]);
  });

  it("keeps the theme under a key of its own and leaves the roots record as it is", async () => {
    const roots = { recentRoots: ["/b", "/a"], favoriteRoots: ["/f"] };
    const file = installStore({ roots: structuredClone(roots), layout: { mapShown: false, mapShare: 0.3 } });
    expect(await client.getTheme()).toBe("system");
    expect(await client.getSettings()).toEqual({ recentRoots: ["/a", "/b"], favoriteRoots: ["/f"] });
    await client.saveTheme("dark");
    expect(file).toEqual({ roots, layout: { mapShown: false, mapShare: 0.3 }, theme: "dark" });
    expect(await client.getTheme()).toBe("dark");
    file.theme = "purple";
    expect(await client.getTheme()).toBe("system");
  });

  it("gives every record of a node's path its path, from the root's and the node's", async () => {
    const record = (id: number, name: string, path: string | null) => ({ id, name, path, kind: "directory", logicalBytes: 0, allocatedBytes: null, childCount: 1, percentOfRoot: 0 });
    installBridge({ get_node_path: [record(0, "r", "/r"), record(4, "a", null), record(9, "b", null), record(12, "c.txt", "/r/a/b/c.txt")] });
    const records = await client.getNodePath("s", 12);
    expect(records.map((node) => [node.id, node.path])).toEqual([
      [0, "/r"],
      [4, "/r/a"],
      [9, "/r/a/b"],
      [12, "/r/a/b/c.txt"],
    ]);
  });

  it("passes failures on unchanged", async () => {
    installBridge();
    const appError = { kind: "scanNotFound", message: { scan_id: "x" } };
    (g.window as { __CORVANE__: ShellBridge }).__CORVANE__.invoke = () => Promise.reject(appError);
    await expect(client.getScanSummary("x")).rejects.toBe(appError);
  });

  it("asks the picker for one folder and treats anything but a path as a cancel", async () => {
    const calls = installBridge({ "shell:pick_folder": "/picked" });
    expect(await client.pickFolder()).toBe("/picked");
    expect(calls[0]).toEqual(["shell:pick_folder", { directory: true, multiple: false }]);
    installBridge({ "shell:pick_folder": ["/a", "/b"] });
    expect(await client.pickFolder()).toBeNull();
  });
});

describe("mock mode", () => {
  it("decides on every call", async () => {
    expect((await client.listVolumes()).map((v) => v.name)).toEqual(["Macintosh HD", "5TB"]);
    installBridge({ list_volumes: [] });
    expect(await client.listVolumes()).toEqual([]);
    delete g.window;
    expect(await client.pickFolder()).toBe("/");
  });

  it.each([
    [{ by: "logicalBytes", direction: "desc" }, ["Applications", "Users", "large-video.mov"]],
    [{ by: "logicalBytes", direction: "asc" }, ["large-video.mov", "Users", "Applications"]],
    [{ by: "name", direction: "asc" }, ["Applications", "large-video.mov", "Users"]],
    [{ by: "allocatedBytes", direction: "asc" }, ["large-video.mov", "Users", "Applications"]],
    [{ by: "kind", direction: "asc" }, ["large-video.mov", "Users", "Applications"]],
  ] as const)("sorts the sample rows by %o", async (sort, names) => {
    const page = await client.getChildren("mock-scan", null, sort, 0, 1000);
    expect(page.items.map((row) => row.name)).toEqual(names);
    expect(page.total).toBe(3);
  });

  it("answers the sample lists and statuses", async () => {
    expect((await client.getTopItems("id", "files", 20)).map((r) => r.name)).toEqual(["large-video.mov"]);
    expect((await client.getTopItems("id", "directories", 1)).map((r) => r.name)).toEqual(["Applications"]);
    expect((await client.getExtensionBreakdown("id", 1)).map((r) => r.extension)).toEqual(["mov"]);
    expect(await client.trashItem("id", 3, "/large-video.mov")).toEqual({ scanId: "id", status: "complete", stale: true, summary: null, errorMessage: null });
    expect(await client.cancelScan("id")).toMatchObject({ scanId: "id", status: "cancelled", stale: false });
  });

  it.each([
    ["open", (id: number, path: string) => client.openItem("mock-scan", id, path)],
    ["reveal", (id: number, path: string) => client.revealItem("mock-scan", id, path)],
    ["trash", (id: number, path: string) => client.trashItem("mock-scan", id, path)],
  ] as const)("refuses to %s a sample item whose path is not the one shown", async (_label, act) => {
    await act(3, "/large-video.mov");
    await expect(act(3, "/Users")).rejects.toEqual({ kind: "invalidNode", message: { message: "node 3 is /large-video.mov, not /Users" } });
    await expect(act(9, "/Users")).rejects.toMatchObject({ kind: "invalidNode" });
  });

  it.each([
    ["a part of a name in any ASCII case", "USER", 1000, 1, ["Users"]],
    ["a glob over whole names, largest first", "*.*", 1000, 1, ["large-video.mov"]],
    ["the largest within the limit, with the full count", "*s", 1, 2, ["Applications"]],
    ["nothing", "*.iso", 1000, 0, []],
  ])("finds sample rows by name: %s", async (_label, query, limit, total, names) => {
    const found = await client.findNodes("mock-scan", query, limit);
    expect(found.total).toBe(total);
    expect(found.items.map((row) => row.name)).toEqual(names);
  });

  it("runs the timed scan to the end even when cancelled", async () => {
    vi.useFakeTimers();
    const events: [number, ScanEvent][] = [];
    const start = Date.now();
    const result = await client.startScan("/root", {} as never, (event) => events.push([Date.now() - start, event]));
    expect(result).toEqual({ scanId: "mock-scan" });
    await client.cancelScan(result.scanId);
    await vi.advanceTimersByTimeAsync(400);
    expect(events.map(([at, event]) => [at, event.type])).toEqual([
      [20, "started"],
      [120, "progress"],
      [300, "completed"],
    ]);
    expect(events[1]?.[1]).toMatchObject({ entriesScanned: 12450, bytesScanned: 12e9, currentPath: "/root/Users" });
    expect(events[2]?.[1]).toMatchObject({ summary: { root: "/root", totalLogicalBytes: 67.2e9, fileCount: 50421 } });
  });

  it("keeps the settings in local storage", async () => {
    const items = installLocalStorage();
    expect(await client.getSettings()).toEqual({ recentRoots: [], favoriteRoots: [] });
    await client.saveSettings({ recentRoots: pushRecentRoot(["/a"], "/b"), favoriteRoots: [] });
    expect(JSON.parse(items.get("roots") ?? "")).toEqual({ recentRoots: ["/a", "/b"], favoriteRoots: [] });
    expect(await client.getSettings()).toEqual({ recentRoots: ["/b", "/a"], favoriteRoots: [] });
    items.set("roots", "{not json");
    await expect(client.getSettings()).rejects.toThrow();
  });

  it("keeps the theme and the layout in local storage, each under its key", async () => {
    const items = installLocalStorage({ layout: "{not json" });
    expect(await client.getTheme()).toBe("system");
    expect(await client.getLayout()).toEqual({ mapShown: true, mapShare: 0.4 });
    await client.saveTheme("light");
    await client.saveLayout({ mapShown: false, mapShare: 0.5 });
    expect(Object.fromEntries(items)).toEqual({ theme: '"light"', layout: '{"mapShown":false,"mapShare":0.5}' });
    expect(await client.getTheme()).toBe("light");
  });
});

describe("scan options in the settings file", () => {
  it("round-trip under their own keys, leaving the roots as they are, and read damaged values as defaults", async () => {
    const roots = { recentRoots: ["/b", "/a"], favoriteRoots: [] };
    const file = installStore({ roots });
    // A file without the keys gives the defaults: one file system, links counted once.
    expect(await client.getScanChoices()).toEqual({
      stayOnFilesystem: true,
      countLinksOnce: true,
      includeHidden: true,
      followSymlinks: false,
      enterNetworkFilesystems: false,
    });
    expect(await client.getExclusions()).toEqual([]);

    const choices = { stayOnFilesystem: false, countLinksOnce: false, includeHidden: false, followSymlinks: true, enterNetworkFilesystems: true };
    await client.saveScanChoices(choices);
    await client.saveExclusions(["node_modules", "*.iso", "/home/me/.cache"]);
    // What the settings file holds is plain JSON, as another version would read it back.
    expect(JSON.parse(JSON.stringify(file))).toEqual({ roots, scanOptions: choices, exclusions: ["node_modules", "*.iso", "/home/me/.cache"] });
    expect(await client.getScanChoices()).toEqual(choices);
    expect(await client.getExclusions()).toEqual(["node_modules", "*.iso", "/home/me/.cache"]);

    file.scanOptions = { stayOnFilesystem: "yes", followSymlinks: true };
    file.exclusions = ["a", 3, "", "a", "b"];
    expect(await client.getScanChoices()).toEqual({ ...choices, stayOnFilesystem: true, countLinksOnce: true, includeHidden: true, enterNetworkFilesystems: false });
    expect(await client.getExclusions()).toEqual(["a", "b"]);
    file.exclusions = "node_modules";
    expect(await client.getExclusions()).toEqual([]);
  });

  it("checks exclusions with the backend and passes its refusal on unchanged", async () => {
    const calls = installBridge();
    await client.checkExclusions(["*.iso"]);
    expect(calls).toEqual([["check_exclusions", { patterns: ["*.iso"] }]]);
    const refusal = { kind: "invalidPath", message: { message: "exclusion [abc: the bracket is not closed" } };
    (g.window as { __CORVANE__: ShellBridge }).__CORVANE__.invoke = () => Promise.reject(refusal);
    await expect(client.checkExclusions(["[abc"])).rejects.toBe(refusal);
  });
});
