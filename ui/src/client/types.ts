// Records that cross the command boundary, as the page reads them. Fields the page never reads
// are carried along untyped: the client neither checks nor converts what the backend answers.

// The backend writes one of these four for every node; an entry it cannot classify is "other".
export type NodeKind = "file" | "directory" | "symlink" | "other";
export type SortKey = "name" | "logicalBytes" | "allocatedBytes" | "kind";
export type SortDirection = "asc" | "desc";
export type TopKind = "files" | "directories";
export type ScanPhase = "running" | "complete" | "cancelled" | "failed";

export interface ScanOptions {
  includeHidden: boolean;
  stayOnFilesystem: boolean;
  followSymlinks: boolean;
  computeAllocated: boolean;
  // Absent: each path of a hard-linked file counts in full.
  countLinksOnce?: boolean;
  // Absent: network and user-space file systems are kept as marked rows, never entered.
  enterNetworkFilesystems?: boolean;
  // Whole-name globs or absolute paths; a matching entry is kept as a marked row, never opened.
  exclusions?: string[];
}

// Why a row was kept without being entered.
export type SkipReason = "otherFilesystem" | "kernelFilesystem" | "networkFilesystem" | "excluded";

export interface SortSpec {
  by: SortKey;
  direction: SortDirection;
}

export interface NodeInfo {
  id: number;
  name: string;
  path: string;
  kind: NodeKind;
  logicalBytes: number;
  allocatedBytes: number | null;
  fileCount?: number;
  directoryCount?: number;
  symlinkCount?: number;
  childCount: number;
  percentOfRoot: number;
  skipped?: SkipReason | null;
  // The mount's file-system type ("tmpfs", "proc", "nfs4") for the three file-system reasons.
  filesystemType?: string | null;
  // The file's number of hard links: 1 for most, 0 where unknown.
  linkCount?: number;
  // For a path of a hard-linked file counted at another path: that path's node id. Its size is
  // shown but adds nothing to its folders.
  linkOf?: number | null;
  // False for a folder a cancelled walk did not finish.
  complete?: boolean;
  // Why a folder could not be read, or not completely; null for the rest.
  errorText?: string | null;
  // True on a folder when it or a folder anywhere below it could not be read completely, so its
  // size leaves something out; absent otherwise.
  incompleteBelow?: boolean;
}

// A node as the page holds it: the record and the scan whose tree it came from. A node id means
// something only within its scan (a refreshed tree numbers its nodes anew), so whatever acts on
// an item sends the two together.
export interface ScanNode extends NodeInfo {
  scanId: string;
}

// The pair that names one node: the scan and the node's id in that scan's tree.
export interface NodeRef {
  scanId: string;
  id: number;
}

export interface ChildrenPage {
  items: NodeInfo[];
  total: number;
  offset: number;
  limit: number;
}

export interface EntryError {
  path: string;
  message: string;
}

// The matches of a search by name: how many in all, and the largest of them, largest first.
export interface FindAnswer {
  total: number;
  items: NodeInfo[];
}

export interface ErrorsPage {
  items: EntryError[];
  total: number;
  offset: number;
  limit: number;
}

export interface ExtensionStat {
  extension: string;
  logicalBytes: number;
  allocatedBytes?: number | null;
  fileCount?: number;
}

export interface ScanSummary {
  root: string;
  totalLogicalBytes: number;
  totalAllocatedBytes: number | null;
  fileCount: number;
  directoryCount: number;
  symlinkCount?: number;
  errorCount: number;
  cancelled?: boolean;
  // Rows kept without being entered: on another, a kernel or a network file system; excluded.
  otherFilesystems?: number;
  excludedEntries?: number;
  // File paths not counted because their file was counted at another path.
  uncountedLinks?: number;
}

export interface ScanStatus {
  scanId: string;
  status: ScanPhase;
  stale: boolean;
  summary: ScanSummary | null;
  errorMessage: string | null;
}

export interface StartScanResult {
  scanId: string;
}

export interface VolumeInfo {
  name: string;
  mountPoint: string;
  fileSystem?: string;
  totalBytes: number;
  availableBytes: number;
  isRemovable?: boolean;
}

export type ScanEvent =
  | { type: "started"; root: string }
  | { type: "progress"; entriesScanned: number; bytesScanned: number; currentPath: string }
  | { type: "error"; path: string; message: string }
  | { type: "completed"; summary: ScanSummary }
  | { type: "cancelled"; summary: ScanSummary };

export interface Settings {
  recentRoots: string[];
  favoriteRoots: string[];
}

export type SizeMeasure = "logicalBytes" | "allocatedBytes";

// The map of one folder as get_treemap answers it. "tiles" holds seven numbers per tile (id, x, y,
// width, height, depth, colour) in pre-order: a folder that was split is followed by its
// contents one level deeper. Colour 0 is a folder's area, 1 any other file, 2 + k the k-th of
// "extensions".
export interface TreemapAnswer {
  nodeId: number;
  width: number;
  height: number;
  measure: SizeMeasure;
  totalBytes: number;
  truncated: boolean;
  extensions: string[];
  tiles: number[];
  // The tiles large enough to write on: [tile index, name, size in the measure].
  labels?: TreemapLabel[];
}

export type TreemapLabel = [number, string, number];

// The page's own layout choices, stored beside the roots under a key of their own.
export interface LayoutSettings {
  mapShown: boolean;
  // The map's share of the results region's height, 0.15 to 0.85.
  mapShare: number;
}

// An error answered for one item of a list, as the backend writes an AppError.
export interface ItemError {
  kind: string;
  message: Record<string, string>;
}

// One result per item of trash_items, in the order asked, and the scan's status afterwards (null
// when the scan could no longer be read after items moved: released meanwhile).
export interface TrashItemsAnswer {
  results: ({ ok: { trashId: string } } | { error: ItemError })[];
  status: ScanStatus | null;
}

// One result per trash id of restore_items: the path the item is back at, or why it is not.
export interface RestoreItemsAnswer {
  results: ({ ok: { path: string } } | { error: ItemError })[];
}

// A scan saved in the cache folder when it finished, as list_saved_scans answers it.
export interface SavedScan {
  id: string;
  root: string;
  // RFC 3339, UTC.
  savedAt: string;
  summary: ScanSummary;
  // False for a partial scan (saved only by older builds); absent in their descriptions too.
  complete?: boolean;
  // The options the scan was walked with; absent for scans saved before they were recorded.
  options?: ScanOptions;
}

// The totals of compare_scans: logical bytes by which files grew or appeared, by which they
// shrank or vanished, and the entries added and removed.
export interface ChangeTotals {
  grewBytes: number;
  shrankBytes: number;
  added: number;
  removed: number;
}

// A NodeInfo asked for against an older scan: its change since then (a new node's is its size).
export interface ChangedNodeInfo extends NodeInfo {
  changeLogicalBytes: number;
  changeAllocatedBytes: number;
  isNew: boolean;
}

export interface RemovedPage {
  items: ChangedNodeInfo[];
  total: number;
  offset: number;
  limit: number;
}

// What the backend posts on a scan's channel after its final event once the scan is saved.
export type SaveNotice = { type: "saved"; savedId: string } | { type: "saveFailed"; message: string };
