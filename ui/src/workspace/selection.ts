import type { BackendClient } from "../client/client";
import type { NodeInfo } from "../client/types";
import { loadedNode } from "./loadedRows";
import type { WorkspaceStore } from "./store";

// Opens a folder of the table, loading its children first when needed; false when it could not.
export interface FolderOpener {
  openFolder(node: NodeInfo): Promise<boolean>;
}

// The one selected item that the table, the map, the search and the keyboard share. The state
// holds its id (`selectedId`, cleared when a new scan begins) and a count the table watches to
// bring the selected row into view (`revealCount`); this is the only place that changes them.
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
  selectedNode(): NodeInfo | null {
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

  // Selects a node and brings its row into view, opening its ancestors first. Dropped when the
  // tree on screen is replaced while the path or a folder is loading.
  async reveal(nodeId: number): Promise<void> {
    const { scanId } = this.store.getState();
    if (scanId === null) return;
    const epoch = this.store.epoch;
    let path: NodeInfo[];
    try {
      path = await this.client.getNodePath(scanId, nodeId);
    } catch (failure) {
      if (this.store.isCurrent(epoch)) this.store.showError(failure);
      return;
    }
    for (const ancestor of path.slice(1, -1)) {
      if (!this.store.isCurrent(epoch)) return;
      if (!(await this.folders.openFolder(ancestor))) break;
    }
    if (this.store.isCurrent(epoch)) this.store.dispatch({ type: "nodeSelected", nodeId, reveal: true });
  }

  // The records from the scan root down to a node of the current scan.
  path(nodeId: number): Promise<NodeInfo[]> {
    const { scanId } = this.store.getState();
    if (scanId === null) return Promise.reject(new Error("no scan loaded"));
    return this.client.getNodePath(scanId, nodeId);
  }
}
