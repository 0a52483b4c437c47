// Sample answers for the page opened outside the application, so that every view can be seen
// and worked on in an ordinary browser.
import type {
  ChildrenPage,
  ErrorsPage,
  ExtensionStat,
  FindAnswer,
  ItemError,
  NodeInfo,
  RestoreItemsAnswer,
  ScanEvent,
  ScanPhase,
  ScanStatus,
  ScanSummary,
  SizeMeasure,
  SortSpec,
  StartScanResult,
  TopKind,
  TrashItemsAnswer,
  TreemapAnswer,
  VolumeInfo,
} from "./types";
import { nameMatcher } from "../find/nameMatch";

export const MOCK_SCAN_ID = "mock-scan";

export const SAMPLE_VOLUMES: readonly VolumeInfo[] = [
  { name: "Macintosh HD", mountPoint: "/", fileSystem: "apfs", totalBytes: 994_000_000_000, availableBytes: 302_000_000_000, isRemovable: false },
  { name: "5TB", mountPoint: "/Volumes/5TB", fileSystem: "apfs", totalBytes: 5_000_000_000_000, availableBytes: 1_700_000_000_000, isRemovable: true },
];

export const SAMPLE_ROWS: readonly NodeInfo[] = [
  { id: 1, name: "Applications", path: "/Applications", kind: "directory", logicalBytes: 32_400_000_000, allocatedBytes: 33_100_000_000, fileCount: 8420, directoryCount: 490, symlinkCount: 12, childCount: 0, percentOfRoot: 48 },
  // A folder below it could not be read (the second sample error).
  { id: 2, name: "Users", path: "/Users", kind: "directory", logicalBytes: 24_200_000_000, allocatedBytes: 25_000_000_000, fileCount: 42_000, directoryCount: 3900, symlinkCount: 30, childCount: 0, percentOfRoot: 36, incompleteBelow: true },
  { id: 3, name: "large-video.mov", path: "/large-video.mov", kind: "file", logicalBytes: 8_100_000_000, allocatedBytes: 8_100_003_840, fileCount: 1, directoryCount: 0, symlinkCount: 0, childCount: 0, percentOfRoot: 12 },
];

export const SAMPLE_EXTENSIONS: readonly ExtensionStat[] = [
  { extension: "mov", logicalBytes: 8_100_000_000, allocatedBytes: 8_100_003_840, fileCount: 1 },
  { extension: "app", logicalBytes: 6_300_000_000, allocatedBytes: 6_420_000_000, fileCount: 90 },
];

export function sampleSummary(root: string): ScanSummary {
  return {
    root,
    totalLogicalBytes: 67_200_000_000,
    totalAllocatedBytes: 68_100_000_000,
    fileCount: 50421,
    directoryCount: 4390,
    symlinkCount: 42,
    errorCount: SAMPLE_ERRORS.length,
    cancelled: false,
  };
}

export const SAMPLE_ERRORS = [
  { path: "/private/var/db/sudo", message: "Permission denied (os error 13)" },
  { path: "/Users/guest/Library/Application Support/com.apple.TCC", message: "Operation not permitted (os error 1)" },
] as const;

function compareRows(a: NodeInfo, b: NodeInfo, sort: SortSpec): number {
  const sign = sort.direction === "asc" ? 1 : -1;
  if (sort.by === "name") return sign * a.name.localeCompare(b.name);
  if (sort.by === "allocatedBytes") return sign * ((a.allocatedBytes ?? a.logicalBytes) - (b.allocatedBytes ?? b.logicalBytes));
  return sign * (a.logicalBytes - b.logicalBytes);
}

export const mockBackend = {
  listVolumes(): VolumeInfo[] {
    return SAMPLE_VOLUMES.map((volume) => ({ ...volume }));
  },

  // The timers belong to the call, not to the scan id: cancelling does not stop them.
  startScan(root: string, onEvent: (event: ScanEvent) => void): StartScanResult {
    setTimeout(() => onEvent({ type: "started", root }), 20);
    setTimeout(() => onEvent({ type: "progress", entriesScanned: 12450, bytesScanned: 12_000_000_000, currentPath: `${root}/Users` }), 120);
    setTimeout(() => onEvent({ type: "completed", summary: sampleSummary(root) }), 300);
    return { scanId: MOCK_SCAN_ID };
  },

  refreshFolder(onEvent: (event: ScanEvent) => void): StartScanResult {
    setTimeout(() => onEvent({ type: "started", root: "/Users" }), 20);
    setTimeout(() => onEvent({ type: "completed", summary: sampleSummary("/") }), 200);
    return { scanId: MOCK_SCAN_ID };
  },

  errors(offset: number, limit: number): ErrorsPage {
    return { items: SAMPLE_ERRORS.slice(offset, offset + limit).map((error) => ({ ...error })), total: SAMPLE_ERRORS.length, offset, limit };
  },

  status(scanId: string, status: ScanPhase, stale: boolean): ScanStatus {
    return { scanId, status, stale, summary: null, errorMessage: null };
  },

  children(sort: SortSpec, offset: number, limit: number): ChildrenPage {
    // Array.prototype.sort is stable, so equal rows keep the sample order.
    const sorted = [...SAMPLE_ROWS].sort((a, b) => compareRows(a, b, sort));
    return { items: sorted.slice(offset, offset + limit), total: SAMPLE_ROWS.length, offset, limit };
  },

  topItems(kind: TopKind, limit: number): NodeInfo[] {
    const wanted = kind === "files" ? "file" : "directory";
    return SAMPLE_ROWS.filter((row) => row.kind === wanted).slice(0, limit);
  },

  extensions(limit: number): ExtensionStat[] {
    return SAMPLE_EXTENSIONS.slice(0, limit);
  },

  // The sample rows side by side, each as wide as its share.
  treemap(nodeId: number | null, width: number, height: number, measure: SizeMeasure): TreemapAnswer {
    const rows = nodeId === null || nodeId === 0 ? SAMPLE_ROWS : [];
    const total = rows.reduce((sum, row) => sum + row.logicalBytes, 0);
    const tiles = rows.length === 0 ? [] : [0, 0, 0, width, height, 0, 0];
    let x = 0;
    rows.forEach((row, index) => {
      const end = index === rows.length - 1 ? width : Math.round(x + (row.logicalBytes / total) * width);
      const extension = SAMPLE_EXTENSIONS.findIndex((stat) => row.name.endsWith(`.${stat.extension}`));
      tiles.push(row.id, x, 0, end - x, height, 1, row.kind === "directory" ? 0 : extension >= 0 ? 2 + extension : 1);
      x = end;
    });
    return {
      nodeId: nodeId ?? 0,
      width,
      height,
      measure,
      totalBytes: total,
      truncated: false,
      extensions: SAMPLE_EXTENSIONS.map((stat) => stat.extension),
      tiles,
    };
  },

  // The sample rows whose names match, largest first (ties by id), as the backend answers.
  find(query: string, limit: number): FindAnswer {
    const matches = nameMatcher(query);
    const found = SAMPLE_ROWS.filter((row) => matches(row.name)).sort((a, b) => b.logicalBytes - a.logicalBytes || a.id - b.id);
    return { total: found.length, items: found.slice(0, Math.min(limit, 1000)).map((row) => ({ ...row })) };
  },

  // An item action's check, as the backend makes it: the node must exist and its path must be
  // the one the user was shown, or nothing is done.
  // Outside the application only the plain limits are checked; the backend checks each glob.
  checkExclusions(patterns: readonly string[]): void {
    const refuse = (message: string) => {
      throw { kind: "invalidPath", message: { message } };
    };
    if (patterns.length > 1000) refuse(`${patterns.length} exclusions: at most 1000 are allowed`);
    const empty = patterns.findIndex((pattern) => pattern === "");
    if (empty >= 0) refuse(`exclusion ${empty + 1} is empty`);
  },

  checkItem(nodeId: number, expectedPath: string): void {
    const path = nodeId === 0 ? "/" : SAMPLE_ROWS.find((row) => row.id === nodeId)?.path;
    if (path === undefined) throw { kind: "invalidNode", message: { message: `node ${nodeId} does not exist in this scan` } };
    if (path !== expectedPath) throw { kind: "invalidNode", message: { message: `node ${nodeId} is ${path}, not ${expectedPath}` } };
  },

  // Each item checked as the backend checks it; the sample rows stay as they are.
  trashItems(scanId: string, items: readonly { nodeId: number; expectedPath: string }[]): TrashItemsAnswer {
    const results = items.map((item, index): TrashItemsAnswer["results"][number] => {
      try {
        this.checkItem(item.nodeId, item.expectedPath);
        return { ok: { trashId: `mock-trash-${index}` } };
      } catch (failure) {
        return { error: failure as ItemError };
      }
    });
    return { results, status: this.status(scanId, "complete", true) };
  },

  restoreItems(trashIds: readonly string[]): RestoreItemsAnswer {
    return { results: trashIds.map(() => ({ error: { kind: "trash", message: { message: "nothing was moved in the sample data" } } })) };
  },

  nodePath(nodeId: number): NodeInfo[] {
    const summary = sampleSummary("/");
    const root: NodeInfo = {
      id: 0,
      name: "/",
      path: "/",
      kind: "directory",
      logicalBytes: summary.totalLogicalBytes,
      allocatedBytes: summary.totalAllocatedBytes,
      childCount: SAMPLE_ROWS.length,
      percentOfRoot: 100,
    };
    const row = SAMPLE_ROWS.find((candidate) => candidate.id === nodeId);
    return row ? [root, { ...row }] : [root];
  },
};
