// A hand-driven backend for the workspace's tests: each answer is a fake the test can replace or
// settle when it wants, and each scan's event channel is kept so the test can send on it.
import { vi } from "vitest";
import type { BackendClient } from "../client/client";
import type { NodeInfo, NodeKind, ScanEvent, ScanNode, ScanStatus, ScanSummary, Settings } from "../client/types";
import type { WorkspaceState } from "../workspace/state";
import { Workspace } from "../workspace/workspace";
import { deferred } from "./fixtures";
import { DEFAULT_SCAN_CHOICES } from "../settings/scanOptions";

export const summary: ScanSummary = { root: "/r", totalLogicalBytes: 100, totalAllocatedBytes: 120, fileCount: 3, directoryCount: 2, errorCount: 0 };
export const status = (scanId: string, phase: ScanStatus["status"], extra: Partial<ScanStatus> = {}): ScanStatus => ({
  scanId,
  status: phase,
  stale: false,
  summary: null,
  errorMessage: null,
  ...extra,
});
export const row = (id: number, childCount = 0, kind: NodeKind = "directory"): NodeInfo => ({
  id,
  name: `n${id}`,
  path: `/r/n${id}`,
  kind,
  logicalBytes: id,
  allocatedBytes: id,
  childCount,
  percentOfRoot: 1,
});
// A record as the page holds it once `scanId` has answered it.
export const inScan = (scanId: string, node: NodeInfo): ScanNode => ({ ...node, scanId });

// A workspace over the fake backend, with every confirmation answered yes, frames run when the
// test flushes them, and short status and search delays. The tree walked so far is asked for
// only when the test gives `liveRoundMs`: the fake answers as if every scan had ended.
export function setup(overrides: Partial<BackendClient> = {}, { liveRoundMs = 3_600_000 }: { liveRoundMs?: number } = {}) {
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
    trashItems: vi.fn(async (id: string, items: readonly unknown[]) => ({
      results: items.map((_item, index) => ({ ok: { trashId: `t${index}` } })),
      status: status(id, "complete", { stale: true }),
    })),
    restoreItems: vi.fn(async (ids: readonly string[]) => ({ results: ids.map((id) => ({ ok: { path: `/r/back-${id}` } })) })),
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
    getScanChoices: vi.fn(async () => ({ ...DEFAULT_SCAN_CHOICES })),
    saveScanChoices: vi.fn(async () => undefined),
    getExclusions: vi.fn(async () => []),
    saveExclusions: vi.fn(async () => undefined),
    checkExclusions: vi.fn(async () => undefined),
    listSavedScans: vi.fn(async () => []),
    openSavedScan: vi.fn(async (_savedId, onEvent) => {
      if (onEvent) channels.push(onEvent);
      return { scanId: `scan-${nextId++}` };
    }),
    forgetSavedScan: vi.fn(async () => undefined),
    compareScans: vi.fn(async () => ({ grewBytes: 0, shrankBytes: 0, added: 0, removed: 0 })),
    getTopChanges: vi.fn(async () => []),
    getRemoved: vi.fn(async (_id, _base, _node, offset: number, limit: number) => ({ items: [], total: 0, offset, limit })),
    ...overrides,
  };
  const frames: (() => void)[] = [];
  const confirm = vi.fn(() => true);
  const workspace = new Workspace(client, { confirm, scheduleFrame: (run) => frames.push(run), statusPollMs: 10, findDelayMs: 5, liveRoundMs });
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

// Lets every answer that is already settled, and every timer due now, run.
export const settle = () => new Promise((done) => setTimeout(done, 0));

// A workspace showing the results of a completed scan of /r (scan-1).
export async function finished(overrides: Partial<BackendClient> = {}) {
  const harness = setup(overrides);
  await harness.workspace.start();
  await harness.workspace.beginScan("/r");
  await harness.send(0, { type: "completed", summary });
  return harness;
}

// A fake backend's scanned trees, one per scan id, each given as its paths in node id order
// (the root, `root`, is node 0). A folder is a path with others below it. Children come in id
// order, at most `pageSize` a page; a scan's answers can be held back until the test lets them
// through.
export function treeBackend(root: string, trees: Record<string, readonly string[]>, pageSize = 1000) {
  const nodesOf = (scanId: string): NodeInfo[] => {
    const paths = [root, ...(trees[scanId] ?? [])];
    return paths.map((path, id) => ({
      id,
      name: path.slice(path.lastIndexOf("/") + 1),
      path,
      kind: paths.some((other) => other.startsWith(`${path}/`)) ? "directory" : "file",
      logicalBytes: id,
      allocatedBytes: id,
      childCount: paths.filter((other) => other.startsWith(`${path}/`) && !other.slice(path.length + 1).includes("/")).length,
      percentOfRoot: 1,
    }));
  };
  const parentOf = (nodes: NodeInfo[], node: NodeInfo) => nodes.find((other) => other.path === node.path.slice(0, node.path.lastIndexOf("/")));
  const held = new Map<string, { answer: ReturnType<typeof deferred<void>>; methods: readonly string[] }>();
  const answer = async <T>(scanId: string, method: string, work: (nodes: NodeInfo[]) => T): Promise<T> => {
    const hold = held.get(scanId);
    if (hold && (hold.methods.length === 0 || hold.methods.includes(method))) await hold.answer.promise;
    return work(nodesOf(scanId));
  };
  const invalid = (id: number) => ({ kind: "invalidNode", message: { message: `node ${id} does not exist in this scan` } });
  const client: Partial<BackendClient> = {
    getChildren: vi.fn((scanId: string, nodeId: number | null, _sort, offset: number, limit: number) =>
      answer(scanId, "getChildren", (nodes) => {
        const parent = nodes[nodeId ?? 0];
        if (!parent) throw invalid(nodeId ?? 0);
        const items = nodes.filter((node) => node.id !== 0 && parentOf(nodes, node) === parent);
        return { items: items.slice(offset, offset + Math.min(limit, pageSize)), total: items.length, offset, limit };
      }),
    ),
    getTopItems: vi.fn((scanId: string, kind, limit: number) =>
      answer(scanId, "getTopItems", (nodes) =>
        nodes.filter((node) => node.id !== 0 && node.kind === (kind === "files" ? "file" : "directory")).sort((a, b) => b.logicalBytes - a.logicalBytes).slice(0, limit),
      ),
    ),
    getNodePath: vi.fn((scanId: string, nodeId: number) =>
      answer(scanId, "getNodePath", (nodes) => {
        const path: NodeInfo[] = [];
        for (let node = nodes[nodeId]; node; node = parentOf(nodes, node)) path.unshift(node);
        if (path.length === 0) throw invalid(nodeId);
        return path;
      }),
    ),
    findNodes: vi.fn((scanId: string, query: string) =>
      answer(scanId, "findNodes", (nodes) => {
        const items = nodes.filter((node) => node.id !== 0 && node.name.includes(query));
        return { total: items.length, items };
      }),
    ),
  };
  return {
    client,
    // Holds back a scan's answers (only those of the named methods, when named) until `letThrough`.
    hold(scanId: string, ...methods: string[]) {
      held.set(scanId, { answer: deferred<void>(), methods });
    },
    letThrough(scanId: string) {
      held.get(scanId)?.answer.resolve();
      held.delete(scanId);
    },
  };
}

// Walking /r/q again removed q/gone and added three files to q/sub; the refreshed tree numbers its
// nodes anew, so node 6 is p/important.txt in the old tree and q/sub/new1 in the new one.
export const OLD_TREE = ["/r/p", "/r/q", "/r/q/sub", "/r/q/gone", "/r/q/gone/f", "/r/p/important.txt", "/r/p/notes.txt", "/r/p/docs", "/r/p/docs/a.txt"];
export const NEW_TREE = ["/r/p", "/r/q", "/r/q/sub", "/r/q/sub/new3", "/r/q/sub/new2", "/r/q/sub/new1", "/r/p/important.txt", "/r/p/notes.txt", "/r/p/docs", "/r/p/docs/a.txt"];

// Everything on screen that carries a node: the table's rows, the largest items, the search's
// results and the map's folders.
export function shownItem(state: WorkspaceState, path: string): ScanNode {
  const lists = [...state.children.values(), state.largestFiles, state.largestFolders, state.find.items, state.mapPath];
  const found = lists.flat().find((node) => node.path === path);
  if (!found) throw new Error(`${path} is not on screen`);
  return found;
}

// A workspace showing scan-1 of /r (OLD_TREE); walking /r/q again brings scan-2 (NEW_TREE).
export async function beforeRefresh(pageSize?: number) {
  const backend = treeBackend("/r", { "scan-1": OLD_TREE, "scan-2": NEW_TREE }, pageSize);
  const harness = setup(backend.client);
  await harness.workspace.start();
  await harness.workspace.beginScan("/r");
  await harness.send(0, { type: "completed", summary });
  return { ...harness, backend };
}
