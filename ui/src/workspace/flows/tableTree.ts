import type { BackendClient } from "../../client/client";
import type { NodeInfo, ScanNode, SortSpec } from "../../client/types";
import { canOpen } from "../../results/flattenRows";
import { fromScan } from "../scanNodes";
import { ROOT_NODE_ID } from "../state";
import type { WorkspaceStore } from "../store";
import type { FolderOpener } from "../selection";

export const CHILDREN_LIMIT = 1000;

// The table's folders: opening and closing them, and paging through a large folder's children.
// A folder's children are asked of the scan its row came from, and only of the scan the table
// shows. Each load of the whole table is numbered; a folder's page asked for under an older
// load, or under another tree, belongs to a table no longer shown and is dropped.
export class TableTree implements FolderOpener {
  private loadCount = 0;
  private readonly loadingFolders = new Set<number>();
  private readonly loadingMore = new Set<number>();

  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
  ) {}

  // A load of the whole table begins: pages asked for before it will be dropped.
  newLoad(): number {
    return ++this.loadCount;
  }

  isCurrentLoad(load: number): boolean {
    return load === this.loadCount;
  }

  async toggleRow(node: ScanNode): Promise<void> {
    const { shownScanId, expanded } = this.store.getState();
    if (!canOpen(node) || node.scanId !== shownScanId) return;
    if (expanded.has(node.id)) {
      this.store.dispatch({ type: "folderClosed", nodeId: node.id });
      return;
    }
    await this.openFolder(node);
  }

  // Opens a folder of the table, fetching its children first when they are not loaded yet.
  // False when it could not be opened.
  async openFolder(node: ScanNode): Promise<boolean> {
    const { shownScanId, expanded, children, sort } = this.store.getState();
    if (!canOpen(node) || node.scanId !== shownScanId) return false;
    if (expanded.has(node.id)) return true;
    if (!children.has(node.id)) {
      if (this.loadingFolders.has(node.id)) return false;
      const load = this.loadCount;
      const epoch = this.store.epoch;
      this.loadingFolders.add(node.id);
      try {
        const page = await this.client.getChildren(node.scanId, node.id, sort, 0, CHILDREN_LIMIT);
        // A reload, a new scan or a refresh's results meanwhile replaced the table this folder belonged to.
        if (!this.isCurrentLoad(load) || !this.store.isCurrent(epoch) || this.store.getState().shownScanId !== node.scanId) return false;
        this.store.dispatch({ type: "childrenLoaded", nodeId: node.id, items: fromScan(node.scanId, page.items), total: page.total });
      } catch (failure) {
        this.store.showError(failure);
        return false;
      } finally {
        this.loadingFolders.delete(node.id);
      }
    }
    this.store.dispatch({ type: "folderOpened", nodeId: node.id });
    return true;
  }

  // Appends the next page of a folder's children, in the sort its first page was loaded in, asked
  // of the scan whose rows the table shows.
  async showMore(folderId: number): Promise<void> {
    const { shownScanId: scanId, children, sort, snapshotShown } = this.store.getState();
    const loaded = children.get(folderId);
    if (scanId === null || loaded === undefined || this.loadingMore.has(folderId)) return;
    const load = this.loadCount;
    const epoch = this.store.epoch;
    const current = () => this.isCurrentLoad(load) && this.store.isCurrent(epoch) && this.store.getState().shownScanId === scanId;
    this.loadingMore.add(folderId);
    try {
      const nodeId = folderId === ROOT_NODE_ID ? null : folderId;
      const page = snapshotShown ? await this.nextOfWalk(scanId, nodeId, sort, loaded) : await this.client.getChildren(scanId, nodeId, sort, loaded.length, CHILDREN_LIMIT);
      if (!current()) return;
      this.store.dispatch({ type: "moreChildrenLoaded", nodeId: folderId, items: fromScan(scanId, page.items), total: page.total });
    } catch (failure) {
      if (current()) this.store.showError(failure);
    } finally {
      this.loadingMore.delete(folderId);
    }
  }

  // The next rows of a folder of a walk's tree so far. Its rows on screen keep the order they
  // came in, which is not the newest snapshot's, so an offset into that order would repeat some
  // and skip others. Instead the folder's first rows in the current order are asked, as many as
  // are shown and a page more (in pages the backend allows), and those not shown yet are the
  // next rows.
  private async nextOfWalk(scanId: string, nodeId: number | null, sort: SortSpec, loaded: readonly ScanNode[]): Promise<{ items: NodeInfo[]; total: number }> {
    const shown = new Set(loaded.map((node) => node.id));
    const wanted = loaded.length + CHILDREN_LIMIT;
    const items: NodeInfo[] = [];
    let offset = 0;
    let total = 0;
    do {
      const page = await this.client.getChildren(scanId, nodeId, sort, offset, wanted - offset);
      total = page.total;
      for (const item of page.items) {
        if (!shown.has(item.id)) {
          shown.add(item.id);
          items.push(item);
        }
      }
      if (page.items.length === 0) break;
      offset += page.items.length;
    } while (offset < wanted && offset < total);
    return { items, total };
  }
}
