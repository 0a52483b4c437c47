import type { BackendClient } from "../client/client";
import type { NodeRef, ScanNode } from "../client/types";
import { loadedNode } from "./loadedRows";
import { fromScan, scansOnScreen } from "./scanNodes";
import type { WorkspaceStore } from "./store";

// Opens a folder of the table, loading its children first when needed; false when it could not.
export interface FolderOpener {
  openFolder(node: ScanNode): Promise<boolean>;
}

// The one selected item that the table, the map, the search and the keyboard share. The state
// holds its id (`selectedId`, a node of the shown scan, cleared when another tree is shown) and a
// count the table watches to bring the selected row into view (`revealCount`); this is the only
// place that changes them.
export class Selection {
  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
    private readonly folders: FolderOpener,
  ) {}

  get selectedId(): number | null {
    return this.store.getState().selectedId;
  }

  // The selected item's record, while its row is loaded in the table.
  selectedNode(): ScanNode | null {
    return loadedNode(this.store.getState(), this.selectedId);
  }

  // Selects an item where the user sees it (a row clicked or reached by the keys): nothing scrolls.
  select(nodeId: number): void {
    this.store.dispatch({ type: "nodeSelected", nodeId, reveal: false });
  }

  // Selects an item whose row is loaded already and brings it into view; null clears the selection.
  selectLoaded(nodeId: number | null): void {
    this.store.dispatch({ type: "nodeSelected", nodeId, reveal: nodeId !== null });
  }

  // Selects a node and brings its row into view, opening its ancestors first. Only a node of the
  // tree the table shows is revealed; dropped when that tree is replaced while the path or a
  // folder is loading.
  async reveal(node: NodeRef): Promise<void> {
    const epoch = this.store.epoch;
    const current = () => this.store.isCurrent(epoch) && this.store.getState().shownScanId === node.scanId;
    if (!current()) return;
    let path: ScanNode[];
    try {
      path = await this.path(node);
    } catch (failure) {
      if (current()) this.store.showError(failure);
      return;
    }
    for (const ancestor of path.slice(1, -1)) {
      if (!current()) return;
      if (!(await this.folders.openFolder(ancestor))) break;
    }
    if (current()) this.store.dispatch({ type: "nodeSelected", nodeId: node.id, reveal: true });
  }

  // The records from the scan root down to a node, asked of the node's own scan while something
  // on screen comes from it (a scan no longer shown may have been released).
  async path(node: NodeRef): Promise<ScanNode[]> {
    if (!scansOnScreen(this.store.getState()).has(node.scanId)) throw new Error(`The scan ${node.scanId} is no longer shown`);
    return fromScan(node.scanId, await this.client.getNodePath(node.scanId, node.id));
  }
}
