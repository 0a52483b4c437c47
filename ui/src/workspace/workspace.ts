import type { BackendClient } from "../client/client";
import type { NodeInfo, ScanEvent, Settings, SortKey } from "../client/types";
import { errorText } from "../format/format";
import { pushRecentRoot, toggleFavoriteRoot } from "../settings/settings";
import { createEventBatcher, spacedFrames, type FrameScheduler } from "../scan-state/eventBatcher";
import { canOpen } from "../results/flattenRows";
import { nextSort } from "../results/sorting";
import {
  DEFAULT_SCAN_OPTIONS,
  INITIAL_WORKSPACE,
  ROOT_NODE_ID,
  workspaceReducer,
  type WorkspaceAction,
  type WorkspaceState,
} from "./state";

export const RESULT_LIMIT = 20;
export const CHILDREN_LIMIT = 1000;
export const STATUS_POLL_MS = 1000;

export interface WorkspaceOptions {
  confirm?: (question: string) => boolean;
  scheduleFrame?: FrameScheduler;
  statusPollMs?: number;
}

type SettingsEdit = (settings: Settings) => Settings;

// The screen state and every flow that changes it. Kept apart from the components so that the
// flows run, and are tested, without a browser; the components subscribe to it.
export class Workspace {
  private state: WorkspaceState = INITIAL_WORKSPACE;
  private readonly listeners = new Set<() => void>();
  private readonly confirm: (question: string) => boolean;
  private readonly scheduleFrame: FrameScheduler;
  private readonly statusPollMs: number;

  // Bumped by every scan start; answers and events of an older scan are dropped.
  private generation = 0;
  // Bumped by every load of the results; only the latest load's answers are applied.
  private resultsVersion = 0;
  private lastTrigger: string | null = null;
  private cancelRequested = false;
  private pollTimer: ReturnType<typeof setTimeout> | null = null;
  private alive = false;
  private readonly loadingFolders = new Set<number>();
  private readonly loadingMore = new Set<number>();

  // Until the stored settings have loaded, edits are kept here and applied to the loaded record,
  // so that a save never replaces the stored lists with the empty defaults.
  private settingsLoaded = false;
  private pendingEdits: SettingsEdit[] = [];
  private saveChain: Promise<unknown> = Promise.resolve();

  constructor(
    private readonly client: BackendClient,
    options: WorkspaceOptions = {},
  ) {
    this.confirm = options.confirm ?? ((question) => window.confirm(question));
    this.scheduleFrame = options.scheduleFrame ?? spacedFrames(100);
    this.statusPollMs = options.statusPollMs ?? STATUS_POLL_MS;
  }

  getState = (): WorkspaceState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private dispatch(action: WorkspaceAction): void {
    this.state = workspaceReducer(this.state, action);
    for (const listener of this.listeners) listener();
    this.resultsTrigger();
  }

  private showError(failure: unknown): void {
    this.dispatch({ type: "errorShown", message: errorText(failure) });
  }

  // --- start-up -------------------------------------------------------------------------------

  // Volumes and settings load apart: a failure of one keeps the other.
  async start(): Promise<void> {
    this.alive = true;
    let failed = false;
    const fail = (failure: unknown) => {
      if (!this.alive || failed) return;
      failed = true;
      this.showError(failure);
    };
    await Promise.all([
      this.client.listVolumes().then((volumes) => {
        if (this.alive) this.dispatch({ type: "volumesLoaded", volumes });
      }, fail),
      this.client.getSettings().then(
        (settings) => {
          if (this.alive) this.settingsArrived(settings);
        },
        (failure: unknown) => {
          if (this.alive) this.dispatch({ type: "settingsUnreadable" });
          fail(failure);
        },
      ),
    ]);
  }

  stop(): void {
    this.alive = false;
    this.generation++;
    this.stopPolling();
  }

  private settingsArrived(stored: Settings): void {
    const edits = this.pendingEdits;
    this.pendingEdits = [];
    this.settingsLoaded = true;
    const settings = edits.reduce((current, edit) => edit(current), stored);
    this.dispatch({ type: "settingsLoaded", settings });
    if (edits.length > 0) this.saveSettings(settings).catch((failure) => this.showError(failure));
  }

  // --- settings -------------------------------------------------------------------------------

  private saveSettings(settings: Settings): Promise<void> {
    // Saves run one after another, so an older record never lands after a newer one.
    const save = this.saveChain.then(
      () => this.client.saveSettings(settings),
      () => this.client.saveSettings(settings),
    );
    this.saveChain = save.catch(() => undefined);
    return save;
  }

  // Shows the edited settings at once, then saves them (or keeps the edit for the loaded record).
  private editSettings(edit: SettingsEdit): Promise<void> {
    const settings = edit(this.state.settings);
    this.dispatch({ type: "settingsChanged", settings });
    if (!this.settingsLoaded) {
      this.pendingEdits.push(edit);
      return Promise.resolve();
    }
    return this.saveSettings(settings);
  }

  async toggleFavorite(root: string): Promise<void> {
    try {
      await this.editSettings((settings) => ({ ...settings, favoriteRoots: toggleFavoriteRoot(settings.favoriteRoots, root) }));
    } catch (failure) {
      this.showError(failure);
    }
  }

  // --- scans ----------------------------------------------------------------------------------

  async beginScan(root: string): Promise<void> {
    const generation = ++this.generation;
    // The scan this one replaces, while it may still be walking: it is stopped once the new
    // scan's start has answered, so it neither slows the new walk nor holds its tree for nothing.
    const { scanId: previousId, scan: previousScan } = this.state;
    const replaced = previousScan.status === "running" ? previousId : null;
    this.cancelRequested = false;
    this.stopPolling();
    this.dispatch({ type: "scanBegun", root });

    const onEvent = createEventBatcher((events: ScanEvent[]) => {
      if (generation === this.generation) this.dispatch({ type: "scanEvents", events });
    }, this.scheduleFrame);

    // A failed save (a full disk is when a disk-usage tool is needed most) does not stop the scan:
    // its text goes to the banner, and the recent list on screen stays as shown.
    try {
      await this.editSettings((settings) => ({ ...settings, recentRoots: pushRecentRoot(settings.recentRoots, root) }));
    } catch (failure) {
      if (generation === this.generation) this.showError(failure);
    }
    // A newer scan began while the settings were saved: this one is not started at all.
    if (generation !== this.generation) return;

    let scanId: string;
    try {
      scanId = (await this.client.startScan(root, DEFAULT_SCAN_OPTIONS, onEvent)).scanId;
    } catch (failure) {
      if (replaced !== null) void this.retireScan(replaced);
      if (generation === this.generation) this.dispatch({ type: "scanStopped", message: errorText(failure) });
      return;
    }
    if (replaced !== null) void this.retireScan(replaced);
    // A newer scan began while this one was starting: nobody will look at it.
    if (generation !== this.generation) {
      void this.retireScan(scanId);
      return;
    }
    this.dispatch({ type: "scanIdReceived", scanId });
    if (this.cancelRequested) await this.cancelCurrentScan();
    this.schedulePoll(generation, scanId);
  }

  // Stops a scan the page has left behind. Nothing is shown: the user has moved on, and a scan
  // that already ended answers its final status unchanged.
  private async retireScan(scanId: string): Promise<void> {
    try {
      await this.client.cancelScan(scanId);
    } catch {
      // Gone already, or the backend cannot answer: either way there is nothing left to stop.
    }
  }

  async chooseFolder(): Promise<void> {
    let picked: string | null;
    try {
      picked = await this.client.pickFolder();
    } catch (failure) {
      this.showError(failure);
      return;
    }
    if (typeof picked === "string" && picked !== "") await this.beginScan(picked);
  }

  async rescan(): Promise<void> {
    if (this.state.currentRoot !== null) await this.beginScan(this.state.currentRoot);
  }

  async cancelCurrentScan(): Promise<void> {
    const { scanId, scan } = this.state;
    if (scanId === null) {
      // The scan's id has not arrived yet: cancel it as soon as it does.
      if (scan.status === "running") this.cancelRequested = true;
      return;
    }
    try {
      await this.client.cancelScan(scanId);
    } catch (failure) {
      this.showError(failure);
    }
  }

  // A scan whose walk cannot begin sends no event at all; only its status tells. Asking about
  // once a second while the scan runs lets the page leave the running view.
  private schedulePoll(generation: number, scanId: string): void {
    this.stopPolling();
    this.pollTimer = setTimeout(() => void this.poll(generation, scanId), this.statusPollMs);
  }

  private stopPolling(): void {
    if (this.pollTimer !== null) clearTimeout(this.pollTimer);
    this.pollTimer = null;
  }

  private async poll(generation: number, scanId: string): Promise<void> {
    this.pollTimer = null;
    const stillRunning = () => generation === this.generation && this.state.scan.status === "running";
    if (!stillRunning()) return;
    try {
      const status = await this.client.getScanSummary(scanId);
      if (!stillRunning()) return;
      if (status.status === "failed") {
        const message = status.errorMessage?.trim() ? status.errorMessage : "The scan failed";
        this.dispatch({ type: "scanStopped", message });
        return;
      }
    } catch {
      // The status is only a watchdog; the scan's own events stay authoritative.
    }
    if (stillRunning()) this.schedulePoll(generation, scanId);
  }

  // --- results --------------------------------------------------------------------------------

  // Loads the results whenever a scan id is set and its scan has ended, and again whenever the
  // id, the end state or the sort changes while that holds.
  private resultsTrigger(): void {
    const { scanId, scan, sort } = this.state;
    const ended = scan.status === "complete" || scan.status === "cancelled";
    if (scanId === null || !ended) {
      this.lastTrigger = null;
      return;
    }
    const key = `${scanId}\n${scan.status}\n${sort.by}\n${sort.direction}`;
    if (key === this.lastTrigger) return;
    this.lastTrigger = key;
    void this.loadResults(scanId);
  }

  async loadResults(scanId: string): Promise<void> {
    const version = ++this.resultsVersion;
    const generation = this.generation;
    const { sort } = this.state;
    try {
      const [page, largestFiles, largestFolders, extensions, status] = await Promise.all([
        this.client.getChildren(scanId, null, sort, 0, CHILDREN_LIMIT),
        this.client.getTopItems(scanId, "files", RESULT_LIMIT),
        this.client.getTopItems(scanId, "directories", RESULT_LIMIT),
        this.client.getExtensionBreakdown(scanId, RESULT_LIMIT),
        this.client.getScanSummary(scanId),
      ]);
      if (version !== this.resultsVersion || generation !== this.generation) return;
      this.dispatch({
        type: "resultsLoaded",
        results: { rootChildren: page.items, rootTotal: page.total, largestFiles, largestFolders, extensions, stale: status.stale },
      });
    } catch (failure) {
      if (version !== this.resultsVersion || generation !== this.generation) return;
      this.showError(failure);
    }
  }

  // --- table ----------------------------------------------------------------------------------

  async toggleRow(node: NodeInfo): Promise<void> {
    const { scanId, expanded, children, sort } = this.state;
    if (!canOpen(node) || scanId === null) return;
    if (expanded.has(node.id)) {
      this.dispatch({ type: "folderClosed", nodeId: node.id });
      return;
    }
    if (!children.has(node.id)) {
      if (this.loadingFolders.has(node.id)) return;
      const version = this.resultsVersion;
      const generation = this.generation;
      this.loadingFolders.add(node.id);
      try {
        const page = await this.client.getChildren(scanId, node.id, sort, 0, CHILDREN_LIMIT);
        // A reload or a new scan meanwhile replaced the table this folder belonged to.
        if (version !== this.resultsVersion || generation !== this.generation) return;
        this.dispatch({ type: "childrenLoaded", nodeId: node.id, items: page.items, total: page.total });
      } catch (failure) {
        this.showError(failure);
        return;
      } finally {
        this.loadingFolders.delete(node.id);
      }
    }
    this.dispatch({ type: "folderOpened", nodeId: node.id });
  }

  // Appends the next page of a folder's children, in the sort its first page was loaded in.
  async showMore(folderId: number): Promise<void> {
    const { scanId, children, sort } = this.state;
    const loaded = children.get(folderId);
    if (scanId === null || loaded === undefined || this.loadingMore.has(folderId)) return;
    const version = this.resultsVersion;
    const generation = this.generation;
    this.loadingMore.add(folderId);
    try {
      const nodeId = folderId === ROOT_NODE_ID ? null : folderId;
      const page = await this.client.getChildren(scanId, nodeId, sort, loaded.length, CHILDREN_LIMIT);
      if (version !== this.resultsVersion || generation !== this.generation) return;
      this.dispatch({ type: "moreChildrenLoaded", nodeId: folderId, items: page.items, total: page.total });
    } catch (failure) {
      if (version === this.resultsVersion && generation === this.generation) this.showError(failure);
    } finally {
      this.loadingMore.delete(folderId);
    }
  }

  changeSort(key: SortKey): void {
    this.dispatch({ type: "sortChanged", sort: nextSort(this.state.sort, key) });
  }

  async openRow(node: NodeInfo): Promise<void> {
    const { scanId } = this.state;
    if (scanId === null) return;
    try {
      await this.client.openItem(scanId, node.id);
    } catch (failure) {
      this.showError(failure);
    }
  }

  async revealRow(node: NodeInfo): Promise<void> {
    const { scanId } = this.state;
    if (scanId === null) return;
    try {
      await this.client.revealItem(scanId, node.id);
    } catch (failure) {
      this.showError(failure);
    }
  }

  async trashRow(node: NodeInfo): Promise<void> {
    const { scanId } = this.state;
    if (scanId === null) return;
    if (!this.confirm(`Move ${node.path} to Trash?`)) return;
    const generation = this.generation;
    try {
      const status = await this.client.trashItem(scanId, node.id);
      if (generation === this.generation) this.dispatch({ type: "staleChanged", stale: status.stale });
    } catch (failure) {
      this.showError(failure);
    }
  }
}

export { ROOT_NODE_ID };
