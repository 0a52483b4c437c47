import type { BackendClient } from "../../client/client";
import type { NodeRef, ScanNode, SortSpec, TreemapAnswer } from "../../client/types";
import type { MapKey } from "../../treemap/mapLoader";
import { folderTileIds } from "../../treemap/tiles";
import { mapScanId } from "../scanNodes";
import type { Selection } from "../selection";
import { ROOT_NODE_ID } from "../state";
import type { WorkspaceStore } from "../store";
import { CHILDREN_LIMIT } from "./tableTree";

// At most this many folders are asked for their children to find a map's unfinished folders.
const UNFINISHED_QUERIES = 16;
const BY_SIZE: SortSpec = { by: "logicalBytes", direction: "desc" };

// The map's link to the backend and the folder it shows. The map draws the scan its folder's
// records came from, so a folder id is never read against another tree. When the shown tree is
// replaced by a refresh's, the folder is found again by its path in the new tree (the refreshed
// tree numbers its nodes anew), or the map goes back to the root when it is gone. The map's own
// loader drops the answers it no longer wants; a zoom whose path arrives after its scan left the
// screen is dropped.
export class MapFlow {
  // The folder being looked for in the shown tree, and that tree's scan.
  private following: { path: readonly ScanNode[]; scanId: string } | null = null;

  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
    private readonly selection: Selection,
  ) {}

  treemap(key: MapKey): Promise<TreemapAnswer> {
    return this.client.getTreemap(key.scanId, key.nodeId, key.width, key.height, key.measure);
  }

  // The folders a running walk has not finished among those the map draws, found from the map's
  // folder down, level by level through the unfinished ones (a walk goes depth first: mostly one
  // line of folders). What could not be asked is left unmarked.
  async unfinishedFolders(key: MapKey, answer: TreemapAnswer): Promise<Set<number>> {
    const drawn = folderTileIds(answer);
    const unfinished = new Set<number>();
    let level: (number | null)[] = [key.nodeId];
    let budget = UNFINISHED_QUERIES;
    try {
      while (level.length > 0 && budget > 0) {
        const asked = level.slice(0, budget);
        budget -= asked.length;
        const pages = await Promise.all(asked.map((folder) => this.client.getChildren(key.scanId, folder, BY_SIZE, 0, CHILDREN_LIMIT)));
        level = [];
        for (const page of pages) {
          for (const item of page.items) {
            if (item.kind !== "directory" || item.complete !== false || !drawn.has(item.id) || unfinished.has(item.id)) continue;
            unfinished.add(item.id);
            level.push(item.id);
          }
        }
      }
    } catch {
      // The marks are a hint: the map is drawn without the rest of them.
    }
    return unfinished;
  }

  // Opens the map on a folder of the tree the map or the table shows.
  async zoom(folder: NodeRef): Promise<void> {
    const epoch = this.store.epoch;
    const onScreen = () => {
      const state = this.store.getState();
      return this.store.isCurrent(epoch) && (folder.scanId === state.shownScanId || folder.scanId === mapScanId(state));
    };
    if (!onScreen()) return;
    try {
      const path = await this.selection.path(folder);
      if (onScreen()) this.store.dispatch({ type: "mapPathChanged", path: folder.id === ROOT_NODE_ID ? [] : path });
    } catch (failure) {
      if (onScreen()) this.store.showError(failure);
    }
  }

  // Up one level; false when the map already shows the scan root.
  zoomOut(): boolean {
    const { mapPath } = this.store.getState();
    if (mapPath.length === 0) return false;
    this.store.dispatch({ type: "mapPathChanged", path: mapPath.length <= 2 ? [] : mapPath.slice(0, -1) });
    return true;
  }

  // Runs after every change of the state: a map folder of another scan than the shown one is
  // looked for in the shown tree.
  trigger(): void {
    const { mapPath, shownScanId } = this.store.getState();
    const folder = mapPath[mapPath.length - 1];
    if (folder === undefined || shownScanId === null || folder.scanId === shownScanId) {
      this.following = null;
      return;
    }
    if (this.following?.path === mapPath && this.following.scanId === shownScanId) return;
    const following = { path: mapPath, scanId: shownScanId };
    this.following = following;
    void this.follow(following);
  }

  private async follow(following: { path: readonly ScanNode[]; scanId: string }): Promise<void> {
    let found: ScanNode[];
    try {
      found = await this.findFolder(following.scanId, following.path);
    } catch {
      // The new tree cannot be asked: its root is the one folder sure to be there.
      found = [];
    }
    // Applied only while that folder and tree are still the ones on screen; a later change of
    // either begins a look of its own.
    if (this.following !== following) return;
    this.following = null;
    this.store.dispatch({ type: "mapPathChanged", path: found });
  }

  // The records down to the folder with the path of `path`'s last record in the scan's tree, level
  // by level through each folder's children (those the table has loaded first); empty when a
  // folder on the way is gone.
  private async findFolder(scanId: string, path: readonly ScanNode[]): Promise<ScanNode[]> {
    const { sort } = this.store.getState();
    let parent = ROOT_NODE_ID;
    for (const step of path.slice(1)) {
      const id = await this.childByPath(scanId, parent, step.path, sort);
      if (id === null) return [];
      parent = id;
    }
    if (parent === ROOT_NODE_ID) return [];
    return this.selection.path({ scanId, id: parent });
  }

  private async childByPath(scanId: string, parent: number, path: string, sort: SortSpec): Promise<number | null> {
    const state = this.store.getState();
    if (state.shownScanId === scanId) {
      const loaded = state.children.get(parent)?.find((row) => row.path === path);
      if (loaded) return loaded.id;
    }
    for (let offset = 0; ; offset += CHILDREN_LIMIT) {
      const page = await this.client.getChildren(scanId, parent === ROOT_NODE_ID ? null : parent, sort, offset, CHILDREN_LIMIT);
      const found = page.items.find((row) => row.path === path);
      if (found) return found.id;
      if (page.items.length === 0 || offset + page.items.length >= page.total) return null;
    }
  }
}
