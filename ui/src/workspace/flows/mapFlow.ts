import type { BackendClient } from "../../client/client";
import type { TreemapAnswer } from "../../client/types";
import type { MapKey } from "../../treemap/mapLoader";
import type { Selection } from "../selection";
import { ROOT_NODE_ID } from "../state";
import type { WorkspaceStore } from "../store";

// The map's link to the backend and the folder it shows. The map's own loader drops the answers
// it no longer wants; a zoom whose path arrives after the tree on screen was replaced is dropped.
export class MapFlow {
  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
    private readonly selection: Selection,
  ) {}

  treemap(key: MapKey): Promise<TreemapAnswer> {
    return this.client.getTreemap(key.scanId, key.nodeId, key.width, key.height, key.measure);
  }

  async zoom(nodeId: number): Promise<void> {
    const epoch = this.store.epoch;
    try {
      const path = await this.selection.path(nodeId);
      if (this.store.isCurrent(epoch)) this.store.dispatch({ type: "mapPathChanged", path: nodeId === ROOT_NODE_ID ? [] : path });
    } catch (failure) {
      if (this.store.isCurrent(epoch)) this.store.showError(failure);
    }
  }

  // Up one level; false when the map already shows the scan root.
  zoomOut(): boolean {
    const { mapPath } = this.store.getState();
    if (mapPath.length === 0) return false;
    this.store.dispatch({ type: "mapPathChanged", path: mapPath.length <= 2 ? [] : mapPath.slice(0, -1) });
    return true;
  }
}
