import type { BackendClient } from "../../client/client";
import type { ScanNode, ScanSummary, SortKey, SortSpec } from "../../client/types";
import { canOpen } from "../../results/flattenRows";
import { nextSort } from "../../results/sorting";
import { loadedByPath, shownFolderIds } from "../loadedRows";
import { fromScan } from "../scanNodes";
import type { Selection } from "../selection";
import { ROOT_NODE_ID, type LoadedResults } from "../state";
import type { WorkspaceStore } from "../store";
import { CHILDREN_LIMIT, type TableTree } from "./tableTree";
import { unreadableRootReason, unreadableRootText } from "./unreadableRoot";

export const RESULT_LIMIT = 20;

// The tree a folder refresh brings. When its results load, the folders that were open open
// again (by path: the refreshed tree numbers its nodes anew), the selection follows its path,
// and `shown` tells the refresh that its tree is on screen.
export interface RefreshedTree {
  scanId: string;
  openPaths: readonly string[];
  selectedPath: string | null;
  shown(): void;
}

function triggerKey(scanId: string, status: string, sort: SortSpec): string {
  return `${scanId}\n${status}\n${sort.by}\n${sort.direction}`;
}

// The results of an ended scan: the table's first level, the largest files and folders, the
// extensions and the stale flag, loaded together whenever the scan, its end state or the sort
// changes. Only the latest load's answers are applied, and none once the tree on screen changed.
export class ResultsFlow {
  private lastTrigger: string | null = null;
  private refreshed: RefreshedTree | null = null;

  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
    private readonly tree: TableTree,
    private readonly selection: Selection,
  ) {}

  // Loads the results whenever a scan id is set and its scan has ended, and again whenever the
  // id, the end state or the sort changes while that holds. Runs after every change of the state.
  trigger(): void {
    const { scanId, scan, sort } = this.store.getState();
    const ended = scan.status === "complete" || scan.status === "cancelled";
    if (scanId === null || !ended) {
      this.lastTrigger = null;
      return;
    }
    const key = triggerKey(scanId, scan.status, sort);
    if (key === this.lastTrigger) return;
    // The walk's snapshot is on screen: its open folders stay open in the final results (a node
    // keeps its id from the snapshot to the finished tree).
    const fromSnapshot = this.lastTrigger === null && this.store.getState().shownScanId === scanId;
    this.lastTrigger = key;
    void this.load(scanId, fromSnapshot);
  }

  // The results on screen are this scan's still (a refresh that was given up on leaves them):
  // they are not loaded again when the state comes back to it.
  keepShown(scanId: string, status: string): void {
    this.lastTrigger = triggerKey(scanId, status, this.store.getState().sort);
  }

  // The tree a refresh brings, before its scan id is in the state; null when none is coming.
  expectRefreshed(tree: RefreshedTree | null): void {
    this.refreshed = tree;
  }

  changeSort(key: SortKey): void {
    this.store.dispatch({ type: "sortChanged", sort: nextSort(this.store.getState().sort, key) });
  }

  async load(scanId: string, keepOpen = false): Promise<void> {
    const load = this.tree.newLoad();
    const epoch = this.store.epoch;
    const current = () => this.tree.isCurrentLoad(load) && this.store.isCurrent(epoch);
    const { sort } = this.store.getState();
    try {
      const [page, largestFiles, largestFolders, extensions, status] = await Promise.all([
        this.client.getChildren(scanId, null, sort, 0, CHILDREN_LIMIT),
        this.client.getTopItems(scanId, "files", RESULT_LIMIT),
        this.client.getTopItems(scanId, "directories", RESULT_LIMIT),
        this.client.getExtensionBreakdown(scanId, RESULT_LIMIT),
        this.client.getScanSummary(scanId),
      ]);
      if (!current()) return;
      const rootChildren = fromScan(scanId, page.items);
      const refreshed = this.refreshed?.scanId === scanId ? this.refreshed : null;
      let openFolders: LoadedResults["openFolders"];
      if (refreshed) openFolders = await this.reopenFolders(scanId, sort, rootChildren, page.total, refreshed.openPaths);
      else if (keepOpen) openFolders = await this.openAgain(scanId, sort, rootChildren, page.total, shownFolderIds(this.store.getState()));
      if (!current()) return;
      const { selectedId, shownScanId } = this.store.getState();
      this.store.dispatch({
        type: "resultsLoaded",
        results: {
          scanId,
          rootChildren,
          rootTotal: page.total,
          largestFiles: fromScan(scanId, largestFiles),
          largestFolders: fromScan(scanId, largestFolders),
          extensions,
          stale: status.stale,
          openFolders,
        },
      });
      void this.noteUnreadableRoot(scanId, page.total, status.summary, current);
      if (refreshed) {
        this.refreshed = null;
        refreshed.shown();
        this.store.clearError();
        // The selection follows its path into the refreshed tree, or ends with the item.
        const selected = refreshed.selectedPath === null ? null : loadedByPath(this.store.getState(), refreshed.selectedPath);
        this.selection.selectLoaded(selected?.id ?? null);
      } else if (selectedId !== null && shownScanId === scanId) {
        // Same scan, new order: the selected node keeps its selection and is shown again.
        await this.selection.reveal({ scanId, id: selectedId });
      }
    } catch (failure) {
      if (!current()) return;
      this.store.showError(failure);
    }
  }

  // A root that could not be read shows nothing at all: the banner says why, and the table and
  // the map say it too, instead of an empty folder. Looked for only when the root shows nothing.
  private async noteUnreadableRoot(scanId: string, rootEntries: number, summary: ScanSummary | null, current: () => boolean): Promise<void> {
    try {
      const known = this.store.getState().scan.summary ?? summary;
      const reason = await unreadableRootReason(this.client, scanId, known, rootEntries);
      if (reason === null || known === null || !current()) return;
      this.store.dispatch({ type: "rootUnreadable", scanId, reason, message: unreadableRootText(known.root, reason) });
    } catch {
      // The errors panel still lists the root's error.
    }
  }

  // Opens again the folders that were shown open, by id, in one go.
  private async openAgain(scanId: string, sort: SortSpec, rootItems: readonly ScanNode[], rootTotal: number, open: readonly number[]) {
    const folders = open.filter((id) => id !== ROOT_NODE_ID);
    const pages = await Promise.all(folders.map((id) => this.client.getChildren(scanId, id, sort, 0, CHILDREN_LIMIT).catch(() => null)));
    const children = new Map<number, readonly ScanNode[]>([[ROOT_NODE_ID, rootItems]]);
    const childTotals = new Map<number, number>([[ROOT_NODE_ID, rootTotal]]);
    const expanded = new Set<number>([ROOT_NODE_ID]);
    folders.forEach((id, index) => {
      const page = pages[index];
      if (!page) return;
      children.set(id, fromScan(scanId, page.items));
      childTotals.set(id, page.total);
      expanded.add(id);
    });
    return { children, childTotals, expanded };
  }

  // Opens again, level by level, the folders whose paths were open: ids change with a refresh.
  private async reopenFolders(
    scanId: string,
    sort: SortSpec,
    rootItems: readonly ScanNode[],
    rootTotal: number,
    openPaths: readonly string[],
  ) {
    const wanted = new Set(openPaths);
    const children = new Map<number, readonly ScanNode[]>([[ROOT_NODE_ID, rootItems]]);
    const childTotals = new Map<number, number>([[ROOT_NODE_ID, rootTotal]]);
    const expanded = new Set<number>([ROOT_NODE_ID]);
    let level = rootItems.filter((row) => wanted.has(row.path) && canOpen(row));
    while (level.length > 0) {
      const pages = await Promise.all(level.map((row) => this.client.getChildren(scanId, row.id, sort, 0, CHILDREN_LIMIT)));
      const next: ScanNode[] = [];
      level.forEach((row, index) => {
        const items = fromScan(scanId, pages[index]?.items ?? []);
        children.set(row.id, items);
        childTotals.set(row.id, pages[index]?.total ?? items.length);
        expanded.add(row.id);
        next.push(...items.filter((child) => wanted.has(child.path) && canOpen(child)));
      });
      level = next;
    }
    return { children, childTotals, expanded };
  }
}
