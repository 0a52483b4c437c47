import type { BackendClient } from "../../client/client";
import type { NodeRef, ScanNode } from "../../client/types";
import { errorText } from "../../format/format";
import type { ScanState } from "../../scan-state/scanReducer";
import { commonFolder, isWithin, parentFolder } from "../../paths/paths";
import { loadedByPath, loadedFolderIds, openFolderPaths } from "../loadedRows";
import type { Selection } from "../selection";
import { ROOT_NODE_ID } from "../state";
import type { WorkspaceStore } from "../store";
import { itemActionsOff } from "./itemActions";
import type { ScanReleases } from "./releases";
import { entriesBelow, holdingFolders, planRefresh } from "./refreshPlan";
import type { ResultsFlow } from "./resultsFlow";
import type { RunningWalk } from "./runningWalk";

// A folder refresh under way: the scan it refreshes stays on screen underneath until the new
// one's results have loaded, and comes back as it was when the refresh is cancelled or fails.
interface RefreshRun {
  oldId: string;
  newId: string | null;
  previousScan: ScanState;
  folderPath: string;
  // How many trashed paths were noted when the refresh began: those noted later may have been
  // walked before they went, and stay noted.
  trashedBefore: number;
}

// Walking a folder of the shown scan again. Its answers and events count only while it is the
// refresh under way (one at a time) and the tree it began is still the one on screen.
export class RefreshFlow {
  private run: RefreshRun | null = null;
  // The items of the shown scan moved to the trash: the badge's Refresh walks their folders again.
  private trashedPaths: string[] = [];
  // Folders still to walk again after a change on disk, each looked up by path in the tree on
  // screen when its turn comes (a refreshed tree numbers its nodes anew).
  private pending: string[] = [];

  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
    private readonly walk: RunningWalk,
    private readonly releases: ScanReleases,
    private readonly results: ResultsFlow,
    private readonly selection: Selection,
  ) {}

  async refreshRow(node: ScanNode): Promise<void> {
    if (node.kind === "directory") await this.refreshFolder(node, node.path);
  }

  // Walks again the closest folder that holds every item moved to the trash from the shown scan
  // (the root when none is known or no closer folder's id is at hand).
  async refreshStale(): Promise<void> {
    const state = this.store.getState();
    const rootPath = state.scan.summary?.root ?? state.currentRoot;
    const scanId = state.shownScanId;
    if (rootPath === null || scanId === null) return;
    const folderIds = loadedFolderIds(state);
    let folder = this.trashedPaths.map(parentFolder).reduce<string | null>((common, path) => (common === null ? path : commonFolder(common, path)), null);
    while (folder !== null && folder !== rootPath && isWithin(folder, rootPath)) {
      const id = folderIds.get(folder);
      if (id !== undefined) return this.refreshFolder({ scanId, id }, folder);
      folder = parentFolder(folder);
    }
    return this.refreshFolder({ scanId, id: ROOT_NODE_ID }, rootPath);
  }

  // Items went to the trash or came back: the folders that held them are walked again at once, so
  // the totals are right without a click. `items` are the nodes of the shown scan, when known;
  // they find a folder whose row is not loaded.
  async refreshAfterChange(paths: readonly string[], items: readonly ScanNode[] = []): Promise<void> {
    const plan = planRefresh(holdingFolders(paths), (folder) => this.entriesOf(folder));
    for (const folder of plan) if (!this.pending.includes(folder)) this.pending.push(folder);
    // A refresh under way takes the next folder when it is done.
    if (this.run === null) await this.refreshNext(items);
  }

  private entriesOf(folder: string): number | null {
    const state = this.store.getState();
    const summary = state.scan.summary;
    if (summary && folder === summary.root) return entriesBelow(summary);
    const node = loadedByPath(state, folder);
    return node ? entriesBelow(node) : null;
  }

  private async refreshNext(items: readonly ScanNode[] = []): Promise<void> {
    const path = this.pending.shift();
    if (path === undefined) return;
    const state = this.store.getState();
    const rootPath = state.scan.summary?.root ?? state.currentRoot;
    const scanId = state.shownScanId;
    if (rootPath === null || scanId === null) {
      this.pending = [];
      return;
    }
    const folder = await this.folderNode(scanId, path, rootPath, items);
    if (this.store.getState().shownScanId !== scanId || this.run !== null) return;
    this.pending = this.pending.filter((other) => !isWithin(other, folder.path));
    await this.refreshFolder({ scanId, id: folder.id }, folder.path);
  }

  // The folder's node in the shown scan: its loaded row, else found among an item's ancestors,
  // else the closest loaded folder holding it, else the root.
  private async folderNode(scanId: string, path: string, rootPath: string, items: readonly ScanNode[]): Promise<{ id: number; path: string }> {
    const root = { id: ROOT_NODE_ID, path: rootPath };
    if (path === rootPath || !isWithin(path, rootPath)) return root;
    const folderIds = loadedFolderIds(this.store.getState());
    const loaded = folderIds.get(path);
    if (loaded !== undefined) return { id: loaded, path };
    const item = items.find((candidate) => candidate.scanId === scanId && isWithin(candidate.path, path));
    if (item) {
      try {
        const found = (await this.client.getNodePath(scanId, item.id)).find((node) => node.path === path);
        if (found) return { id: found.id, path };
      } catch {
        // Looked for by its loaded ancestors instead.
      }
    }
    for (let folder = parentFolder(path); folder !== rootPath && isWithin(folder, rootPath); folder = parentFolder(folder)) {
      const id = folderIds.get(folder);
      if (id !== undefined) return { id, path: folder };
    }
    return root;
  }

  // An item of the shown scan went to the trash.
  noteTrashed(path: string): void {
    this.trashedPaths.push(path);
  }

  // A new scan takes the screen: a refresh under way is dropped, the scan it refreshed leaves
  // with the one on screen, and the trashed items are those of a scan no longer shown.
  supersede(): void {
    if (this.run) this.releases.leave(this.run.oldId);
    this.run = null;
    this.results.expectRefreshed(null);
    this.trashedPaths = [];
    this.pending = [];
  }

  // Walks a folder again, asking the scan the folder's row came from: only the scan on screen,
  // once its own walk and results are done.
  private async refreshFolder(folder: NodeRef, folderPath: string): Promise<void> {
    const state = this.store.getState();
    const { scanId, shownScanId, scan } = state;
    if (folder.scanId !== shownScanId || scanId !== shownScanId || this.run !== null) return;
    if (scan.status !== "complete" && scan.status !== "cancelled") return;
    // A scan read from a file has no folders of this computer to walk again.
    if (itemActionsOff(state) !== null) return;
    const epoch = this.store.newEpoch();
    this.walk.begin();
    const run: RefreshRun = { oldId: folder.scanId, newId: null, previousScan: scan, folderPath, trashedBefore: this.trashedPaths.length };
    const openPaths = openFolderPaths(state);
    // The selected row's path: the refreshed tree numbers its nodes anew.
    const selectedPath = this.selection.selectedNode()?.path ?? null;
    this.run = run;
    this.store.dispatch({ type: "refreshBegun", path: folderPath });

    const onEvent = this.walk.eventHandler((events) => {
      if (!this.store.isCurrent(epoch) || this.run !== run) return;
      // A cancelled refresh changes nothing: the refreshed scan comes back as it was.
      if (events.some((event) => event.type === "cancelled")) this.abandon(run, null);
      else this.store.dispatch({ type: "scanEvents", events });
    });

    let newId: string;
    try {
      newId = (await this.client.refreshFolder(folder.scanId, folder.id, onEvent)).scanId;
    } catch (failure) {
      if (this.run === run) this.abandon(run, errorText(failure));
      return;
    }
    if (this.run !== run) {
      this.releases.release(newId);
      return;
    }
    run.newId = newId;
    this.results.expectRefreshed({ scanId: newId, openPaths, selectedPath, shown: () => this.finish(run) });
    this.store.dispatch({ type: "scanIdReceived", scanId: newId });
    await this.walk.started(epoch, newId, (message) => this.abandon(run, message));
  }

  private abandon(run: RefreshRun, message: string | null): void {
    this.run = null;
    this.walk.stopWatching();
    if (run.newId !== null) this.releases.release(run.newId);
    // What was left to walk stays stale, under the badge's Refresh.
    this.pending = [];
    // The results on screen are the refreshed scan's still: they are not loaded again.
    this.results.expectRefreshed(null);
    this.results.keepShown(run.oldId, run.previousScan.status);
    this.store.dispatch({ type: "refreshAbandoned", scanId: run.oldId, scan: run.previousScan, message });
  }

  // The refreshed tree is on screen: the scan it replaces is released once nothing on screen
  // comes from it, and the items moved to the trash inside the refreshed folder before the walk
  // began are accounted for. An item trashed while the refresh ran (from the rows still shown)
  // may be in the new tree: outside the folder the new tree keeps the old one's entries, inside
  // it the walk may have passed the item before it went. It stays noted, and the new tree is
  // marked stale for it.
  private finish(run: RefreshRun): void {
    this.run = null;
    const before = this.trashedPaths.slice(0, run.trashedBefore).filter((path) => !isWithin(path, run.folderPath));
    const during = this.trashedPaths.slice(run.trashedBefore);
    this.trashedPaths = [...before, ...during];
    if (during.length > 0) this.store.dispatch({ type: "staleChanged", stale: true });
    this.releases.leave(run.oldId);
    this.releases.releaseLeft();
    if (this.pending.length > 0) void this.refreshNext();
  }
}
