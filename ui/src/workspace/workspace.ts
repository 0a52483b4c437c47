import type { BackendClient } from "../client/client";
import type { ErrorsPage, FindAnswer, LayoutSettings, NodeInfo, ScanEvent, Settings, SortKey, SortSpec, TreemapAnswer } from "../client/types";
import type { MapKey } from "../treemap/mapLoader";
import { clampShare } from "../settings/layout";
import type { ThemeChoice } from "../settings/theme";
import { baseName, errorText } from "../format/format";
import { pushRecentRoot, toggleFavoriteRoot } from "../settings/settings";
import { createEventBatcher, spacedFrames, type FrameScheduler } from "../scan-state/eventBatcher";
import type { ScanState } from "../scan-state/scanReducer";
import { commonFolder, isWithin, parentFolder } from "../paths/paths";
import { canOpen } from "../results/flattenRows";
import { nextSort } from "../results/sorting";
import { FIND_DELAY_MS, Finder, type FindKey } from "../find/finder";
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
// A running scan's view is redrawn at most this often: five times a second shows the count and
// path moving, and each redraw costs both the page and the window a repaint (measured: going from
// ten to five redraws a second took about a quarter of the CPU both spend per million events).
export const PROGRESS_REDRAW_MS = 200;
export const ERRORS_PAGE_LIMIT = 5000;
// The most matches a search shows (the backend's own limit).
export const FIND_LIMIT = 1000;
// Why the item actions are off for a scan read from a file (the disabled buttons' title).
export const IMPORTED_SCAN_REASON = "This scan was read from a scan file: its items may not be this computer's files";

// The name offered for an export: the scanned folder's name, ".json" added.
export function exportFileName(root: string | null): string {
  const base = root === null ? "" : baseName(root);
  // A drive or file-system root names no folder; characters no file name may hold become "_".
  if (base === "" || /^[\\/]+$/.test(base)) return "scan.json";
  return `${base.replace(/[\\/:*?"<>|]/g, "_")}.json`;
}

export interface WorkspaceOptions {
  confirm?: (question: string) => boolean;
  scheduleFrame?: FrameScheduler;
  statusPollMs?: number;
  findDelayMs?: number;
}

type SettingsEdit = (settings: Settings) => Settings;

// A folder refresh under way: the scan it refreshes stays on screen underneath until the new
// one's results have loaded, and comes back as it was when the refresh is cancelled or fails.
interface RefreshRun {
  oldId: string;
  newId: string | null;
  previousScan: ScanState;
  folderPath: string;
  openPaths: readonly string[];
  // The selected row's path: the refreshed tree numbers its nodes anew.
  selectedPath: string | null;
}

// The screen state and every flow that changes it. Kept apart from the components so that the
// flows run, and are tested, without a browser; the components subscribe to it.
export class Workspace {
  private state: WorkspaceState = INITIAL_WORKSPACE;
  private readonly listeners = new Set<() => void>();
  private readonly confirm: (question: string) => boolean;
  private readonly scheduleFrame: FrameScheduler;
  private readonly statusPollMs: number;
  private readonly finder: Finder;

  // Bumped by every scan start; answers and events of an older scan are dropped.
  private generation = 0;
  // Bumped by every load of the results; only the latest load's answers are applied.
  private resultsVersion = 0;
  private lastTrigger: string | null = null;
  private cancelRequested = false;
  private pollTimer: ReturnType<typeof setTimeout> | null = null;
  private alive = false;
  private layoutEdited = false;
  private themeChosen = false;
  private readonly loadingFolders = new Set<number>();
  private refreshRun: RefreshRun | null = null;
  // Scans that have left the screen, released once the scan or refresh that replaces them shows.
  private leaving: string[] = [];
  // The items of the shown scan moved to the trash: the badge's Refresh walks their folders again.
  private trashedPaths: string[] = [];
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
    this.scheduleFrame = options.scheduleFrame ?? spacedFrames(PROGRESS_REDRAW_MS);
    this.statusPollMs = options.statusPollMs ?? STATUS_POLL_MS;
    this.finder = new Finder(
      (key) => this.client.findNodes(key.scanId, key.query, FIND_LIMIT),
      (key, answer) => this.findArrived(key, answer),
      (key, failure) => this.dispatch({ type: "findFailed", scanId: key.scanId, query: key.query, message: errorText(failure) }),
      options.findDelayMs ?? FIND_DELAY_MS,
    );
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
    this.findTrigger();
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
      // The layout is a convenience: when it cannot be read the defaults stay.
      this.client.getLayout().then(
        (layout) => {
          if (this.alive && !this.layoutEdited) this.dispatch({ type: "layoutChanged", layout });
        },
        () => undefined,
      ),
      // So is the theme: a file without it, or one that cannot be read, follows the system.
      this.client.getTheme().then(
        (theme) => {
          if (this.alive && !this.themeChosen) this.dispatch({ type: "themeChanged", theme });
        },
        () => undefined,
      ),
    ]);
  }

  stop(): void {
    this.alive = false;
    this.generation++;
    this.stopPolling();
    this.finder.stop();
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
    await this.runScan({ type: "scanBegun", root }, root, async (onEvent) => {
      return (await this.client.startScan(root, DEFAULT_SCAN_OPTIONS, onEvent)).scanId;
    });
  }

  // A scan file is shown as a scan: the same events, Cancel and queries; its item actions are off.
  async openScanFile(path: string): Promise<void> {
    // A file is not a root of this computer: it does not go into the recent roots.
    await this.runScan({ type: "scanBegun", root: path, sourceFile: path }, null, async (onEvent) => {
      return (await this.client.openScanFile(path, onEvent)).scanId;
    });
  }

  async chooseScanFile(): Promise<void> {
    let picked: string | null;
    try {
      picked = await this.client.pickScanFile();
    } catch (failure) {
      this.showError(failure);
      return;
    }
    if (typeof picked === "string" && picked !== "") await this.openScanFile(picked);
  }

  async exportCurrentScan(): Promise<void> {
    const { scanId, scan } = this.state;
    if (scanId === null || (scan.status !== "complete" && scan.status !== "cancelled")) return;
    try {
      const path = await this.client.pickExportFile(exportFileName(scan.root));
      if (typeof path !== "string" || path === "") return;
      await this.client.exportScan(scanId, path);
    } catch (failure) {
      this.showError(failure);
    }
  }

  private async runScan(
    begun: Extract<WorkspaceAction, { type: "scanBegun" }>,
    recentRoot: string | null,
    start: (onEvent: (event: ScanEvent) => void) => Promise<string>,
  ): Promise<void> {
    const generation = ++this.generation;
    // The scan this one replaces, while it may still be walking: it is stopped once the new
    // scan's start has answered, so it neither slows the new walk nor holds its tree for nothing.
    const { scanId: previousId, scan: previousScan } = this.state;
    const replaced = previousScan.status === "running" ? previousId : null;
    this.cancelRequested = false;
    this.stopPolling();
    this.markLeaving(this.state.scanId);
    if (this.refreshRun) this.markLeaving(this.refreshRun.oldId);
    this.refreshRun = null;
    this.trashedPaths = [];
    this.dispatch(begun);

    const onEvent = createEventBatcher((events: ScanEvent[]) => {
      if (generation === this.generation) this.dispatch({ type: "scanEvents", events });
    }, this.scheduleFrame);

    // A failed save (a full disk is when a disk-usage tool is needed most) does not stop the scan:
    // its text goes to the banner, and the recent list on screen stays as shown.
    if (recentRoot !== null) {
      try {
        await this.editSettings((settings) => ({ ...settings, recentRoots: pushRecentRoot(settings.recentRoots, recentRoot) }));
      } catch (failure) {
        if (generation === this.generation) this.showError(failure);
      }
      // A newer scan began while the settings were saved: this one is not started at all.
      if (generation !== this.generation) return;
    }

    let scanId: string;
    try {
      scanId = await start(onEvent);
    } catch (failure) {
      if (replaced !== null) void this.retireScan(replaced);
      if (generation === this.generation) this.dispatch({ type: "scanStopped", message: errorText(failure) });
      return;
    }
    if (replaced !== null) void this.retireScan(replaced);
    // A newer scan began while this one was starting: nobody will look at it.
    if (generation !== this.generation) {
      void this.retireScan(scanId);
      this.release(scanId);
      return;
    }
    this.dispatch({ type: "scanIdReceived", scanId });
    this.releaseLeaving();
    if (this.cancelRequested) await this.cancelCurrentScan();
    this.schedulePoll(generation, scanId);
  }

  // --- releasing scans ------------------------------------------------------------------------

  private markLeaving(scanId: string | null): void {
    if (scanId !== null && !this.leaving.includes(scanId)) this.leaving.push(scanId);
  }

  private releaseLeaving(): void {
    const leaving = this.leaving;
    this.leaving = [];
    for (const scanId of leaving) this.release(scanId);
  }

  // Freeing memory is no user flow: a scan that is already gone is no failure worth a banner.
  private release(scanId: string): void {
    this.client.releaseScan(scanId).catch(() => undefined);
  }

  // --- refreshing folders ---------------------------------------------------------------------

  async refreshRow(node: NodeInfo): Promise<void> {
    if (node.kind === "directory") await this.refreshFolder(node.id, node.path);
  }

  // Walks again the closest folder that holds every item moved to the trash from the shown scan
  // (the root when none is known or no closer folder's id is at hand).
  async refreshStale(): Promise<void> {
    const rootPath = this.state.scan.summary?.root ?? this.state.currentRoot;
    if (rootPath === null) return;
    const folderIds = new Map<string, number>();
    for (const rows of this.state.children.values())
      for (const row of rows) if (row.kind === "directory") folderIds.set(row.path, row.id);
    let folder = this.trashedPaths.map(parentFolder).reduce<string | null>((common, path) => (common === null ? path : commonFolder(common, path)), null);
    while (folder !== null && folder !== rootPath && isWithin(folder, rootPath)) {
      const id = folderIds.get(folder);
      if (id !== undefined) return this.refreshFolder(id, folder);
      folder = parentFolder(folder);
    }
    return this.refreshFolder(ROOT_NODE_ID, rootPath);
  }

  private async refreshFolder(nodeId: number, folderPath: string): Promise<void> {
    const { scanId, scan } = this.state;
    if (scanId === null || this.refreshRun !== null || (scan.status !== "complete" && scan.status !== "cancelled")) return;
    // A scan read from a file has no folders of this computer to walk again.
    if (this.itemActionsOff() !== null) return;
    const generation = ++this.generation;
    this.cancelRequested = false;
    this.stopPolling();
    const run: RefreshRun = {
      oldId: scanId,
      newId: null,
      previousScan: scan,
      folderPath,
      openPaths: this.openFolderPaths(),
      selectedPath: this.loadedNode(this.state.selectedId)?.path ?? null,
    };
    this.refreshRun = run;
    this.dispatch({ type: "refreshBegun", path: folderPath });

    const onEvent = createEventBatcher((events: ScanEvent[]) => {
      if (generation !== this.generation || this.refreshRun !== run) return;
      // A cancelled refresh changes nothing: the refreshed scan comes back as it was.
      if (events.some((event) => event.type === "cancelled")) this.abandonRefresh(run, null);
      else this.dispatch({ type: "scanEvents", events });
    }, this.scheduleFrame);

    let newId: string;
    try {
      newId = (await this.client.refreshFolder(scanId, nodeId, onEvent)).scanId;
    } catch (failure) {
      if (this.refreshRun === run) this.abandonRefresh(run, errorText(failure));
      return;
    }
    if (this.refreshRun !== run) {
      this.release(newId);
      return;
    }
    run.newId = newId;
    this.dispatch({ type: "scanIdReceived", scanId: newId });
    if (this.cancelRequested) await this.cancelCurrentScan();
    this.schedulePoll(generation, newId);
  }

  private abandonRefresh(run: RefreshRun, message: string | null): void {
    this.refreshRun = null;
    this.stopPolling();
    if (run.newId !== null) this.release(run.newId);
    // The results on screen are the refreshed scan's still: they are not loaded again.
    this.lastTrigger = this.triggerKey(run.oldId, run.previousScan.status, this.state.sort);
    this.dispatch({ type: "refreshAbandoned", scanId: run.oldId, scan: run.previousScan, message });
  }

  // A node of the table's loaded rows.
  private loadedNode(nodeId: number | null): NodeInfo | null {
    if (nodeId === null) return null;
    for (const rows of this.state.children.values()) {
      const found = rows.find((row) => row.id === nodeId);
      if (found) return found;
    }
    return null;
  }

  private openFolderPaths(): string[] {
    const paths: string[] = [];
    for (const rows of this.state.children.values())
      for (const row of rows) if (this.state.expanded.has(row.id)) paths.push(row.path);
    return paths;
  }

  private loadedByPath(path: string): NodeInfo | null {
    for (const rows of this.state.children.values()) {
      const found = rows.find((row) => row.path === path);
      if (found) return found;
    }
    return null;
  }

  // Opens again, level by level, the folders whose paths were open: ids change with a refresh.
  private async reopenFolders(
    scanId: string,
    sort: SortSpec,
    rootItems: readonly NodeInfo[],
    rootTotal: number,
    openPaths: readonly string[],
  ) {
    const wanted = new Set(openPaths);
    const children = new Map<number, readonly NodeInfo[]>([[ROOT_NODE_ID, rootItems]]);
    const childTotals = new Map<number, number>([[ROOT_NODE_ID, rootTotal]]);
    const expanded = new Set<number>([ROOT_NODE_ID]);
    let level = rootItems.filter((row) => wanted.has(row.path) && canOpen(row));
    while (level.length > 0) {
      const pages = await Promise.all(level.map((row) => this.client.getChildren(scanId, row.id, sort, 0, CHILDREN_LIMIT)));
      const next: NodeInfo[] = [];
      level.forEach((row, index) => {
        const items = pages[index]?.items ?? [];
        children.set(row.id, items);
        childTotals.set(row.id, pages[index]?.total ?? items.length);
        expanded.add(row.id);
        next.push(...items.filter((child) => wanted.has(child.path) && canOpen(child)));
      });
      level = next;
    }
    return { children, childTotals, expanded };
  }

  // --- unreadable paths -----------------------------------------------------------------------

  async errorsPage(offset: number, limit: number): Promise<ErrorsPage | null> {
    const { scanId } = this.state;
    if (scanId === null) return null;
    return this.client.getErrors(scanId, offset, limit);
  }

  // Every unreadable path of the shown scan as text, one "path: message" line each.
  async errorsText(): Promise<string> {
    const lines: string[] = [];
    for (let offset = 0; ; offset += ERRORS_PAGE_LIMIT) {
      const page = await this.errorsPage(offset, ERRORS_PAGE_LIMIT);
      if (page === null) break;
      for (const error of page.items) lines.push(`${error.path}: ${error.message}`);
      if (page.items.length === 0 || offset + page.items.length >= page.total) break;
    }
    return lines.join("\n");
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

  // A scan read from a file is read again; a walk walks again.
  async rescan(): Promise<void> {
    const { currentRoot, sourceFile } = this.state;
    if (sourceFile !== null) await this.openScanFile(sourceFile);
    else if (currentRoot !== null) await this.beginScan(currentRoot);
  }

  // Why the item actions are off for the scan on screen, or null when they are on.
  itemActionsOff(): string | null {
    return this.state.sourceFile === null ? null : IMPORTED_SCAN_REASON;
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
        if (this.refreshRun?.newId === scanId) this.abandonRefresh(this.refreshRun, message);
        else this.dispatch({ type: "scanStopped", message });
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
    const key = this.triggerKey(scanId, scan.status, sort);
    if (key === this.lastTrigger) return;
    this.lastTrigger = key;
    void this.loadResults(scanId);
  }

  private triggerKey(scanId: string, status: string, sort: SortSpec): string {
    return `${scanId}\n${status}\n${sort.by}\n${sort.direction}`;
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
      const run = this.refreshRun?.newId === scanId ? this.refreshRun : null;
      const openFolders = run ? await this.reopenFolders(scanId, sort, page.items, page.total, run.openPaths) : undefined;
      if (version !== this.resultsVersion || generation !== this.generation) return;
      const selectedId = this.state.selectedId;
      this.dispatch({
        type: "resultsLoaded",
        results: {
          rootChildren: page.items,
          rootTotal: page.total,
          largestFiles,
          largestFolders,
          extensions,
          stale: status.stale,
          openFolders,
        },
      });
      if (run) {
        this.finishRefresh(run);
        // The selection follows its path into the refreshed tree, or ends with the item.
        const selected = run.selectedPath === null ? null : this.loadedByPath(run.selectedPath);
        this.dispatch({ type: "nodeSelected", nodeId: selected?.id ?? null, reveal: selected !== null });
      } else if (selectedId !== null) {
        // Same scan, new order: the selected node keeps its selection and is shown again.
        await this.revealNode(selectedId);
      }
    } catch (failure) {
      if (version !== this.resultsVersion || generation !== this.generation) return;
      this.showError(failure);
    }
  }

  // The refreshed tree is on screen: the scan it replaces is released, and the items moved to the
  // trash inside the refreshed folder are accounted for.
  private finishRefresh(run: RefreshRun): void {
    this.refreshRun = null;
    this.trashedPaths = this.trashedPaths.filter((path) => !isWithin(path, run.folderPath));
    this.markLeaving(run.oldId);
    this.releaseLeaving();
  }

  // --- table ----------------------------------------------------------------------------------

  async toggleRow(node: NodeInfo): Promise<void> {
    if (!canOpen(node) || this.state.scanId === null) return;
    if (this.state.expanded.has(node.id)) {
      this.dispatch({ type: "folderClosed", nodeId: node.id });
      return;
    }
    await this.openFolder(node);
  }

  // Opens a folder of the table, fetching its children first when they are not loaded yet.
  // False when it could not be opened.
  private async openFolder(node: NodeInfo): Promise<boolean> {
    const { scanId, expanded, children, sort } = this.state;
    if (!canOpen(node) || scanId === null) return false;
    if (expanded.has(node.id)) return true;
    if (!children.has(node.id)) {
      if (this.loadingFolders.has(node.id)) return false;
      const version = this.resultsVersion;
      const generation = this.generation;
      this.loadingFolders.add(node.id);
      try {
        const page = await this.client.getChildren(scanId, node.id, sort, 0, CHILDREN_LIMIT);
        // A reload or a new scan meanwhile replaced the table this folder belonged to.
        if (version !== this.resultsVersion || generation !== this.generation) return false;
        this.dispatch({ type: "childrenLoaded", nodeId: node.id, items: page.items, total: page.total });
      } catch (failure) {
        this.showError(failure);
        return false;
      } finally {
        this.loadingFolders.delete(node.id);
      }
    }
    this.dispatch({ type: "folderOpened", nodeId: node.id });
    return true;
  }

  selectRow(node: NodeInfo): void {
    this.dispatch({ type: "nodeSelected", nodeId: node.id, reveal: false });
  }

  // Selects a node and brings its row into view, opening its ancestors first.
  async revealNode(nodeId: number): Promise<void> {
    const { scanId } = this.state;
    if (scanId === null) return;
    const generation = this.generation;
    let path: NodeInfo[];
    try {
      path = await this.client.getNodePath(scanId, nodeId);
    } catch (failure) {
      if (generation === this.generation) this.showError(failure);
      return;
    }
    for (const ancestor of path.slice(1, -1)) {
      if (generation !== this.generation) return;
      if (!(await this.openFolder(ancestor))) break;
    }
    if (generation === this.generation) this.dispatch({ type: "nodeSelected", nodeId, reveal: true });
  }

  // The records from the scan root down to a node of the current scan.
  nodePath(nodeId: number): Promise<NodeInfo[]> {
    const { scanId } = this.state;
    if (scanId === null) return Promise.reject(new Error("no scan loaded"));
    return this.client.getNodePath(scanId, nodeId);
  }

  // --- find -------------------------------------------------------------------------------------

  // The search wanted now: an open search with a text over a scan whose tree is there to search.
  private findTrigger(): void {
    const { find, scanId, scan } = this.state;
    const ended = scan.status === "complete" || scan.status === "cancelled";
    const shown = find.answeredScanId === scanId && find.answeredQuery === find.query;
    this.finder.want(find.open && find.query !== "" && scanId !== null && ended && !shown ? { scanId, query: find.query } : null);
  }

  private findArrived(key: FindKey, answer: FindAnswer): void {
    this.dispatch({ type: "findAnswered", scanId: key.scanId, query: key.query, answer });
  }

  // Each change of the text searches again once typing rests; an empty text ends the search.
  setFindQuery(query: string): void {
    this.dispatch({ type: "findChanged", query, open: query !== "" });
  }

  // Back to the results of the text in the field (the field got the focus again).
  openFind(): void {
    const { query, open } = this.state.find;
    if (query !== "" && !open) this.dispatch({ type: "findChanged", query, open: true });
  }

  closeFind(): void {
    this.dispatch({ type: "findChanged", query: "", open: false });
  }

  highlightFound(index: number): void {
    const { items } = this.state.find;
    if (items.length === 0) return;
    this.dispatch({ type: "findHighlighted", index: Math.min(Math.max(index, 0), items.length - 1) });
  }

  // The table comes back with the item shown in it: its folders opened, its row selected and
  // scrolled to. The text stays in the field for the next look.
  async revealFound(node: NodeInfo): Promise<void> {
    this.dispatch({ type: "findChanged", query: this.state.find.query, open: false });
    await this.revealNode(node.id);
  }

  // --- map --------------------------------------------------------------------------------------

  treemap(key: MapKey): Promise<TreemapAnswer> {
    return this.client.getTreemap(key.scanId, key.nodeId, key.width, key.height, key.measure);
  }

  async zoomMap(nodeId: number): Promise<void> {
    const generation = this.generation;
    try {
      const path = await this.nodePath(nodeId);
      if (generation === this.generation) this.dispatch({ type: "mapPathChanged", path: nodeId === ROOT_NODE_ID ? [] : path });
    } catch (failure) {
      if (generation === this.generation) this.showError(failure);
    }
  }

  // Up one level; false when the map already shows the scan root.
  zoomOut(): boolean {
    const { mapPath } = this.state;
    if (mapPath.length === 0) return false;
    this.dispatch({ type: "mapPathChanged", path: mapPath.length <= 2 ? [] : mapPath.slice(0, -1) });
    return true;
  }

  showMap(shown: boolean): void {
    this.editLayout({ ...this.state.layout, mapShown: shown });
  }

  // `save` false while the splitter is being dragged; true once it is let go.
  resizeMap(share: number, save: boolean): void {
    const layout = { ...this.state.layout, mapShare: clampShare(share) };
    if (save) this.editLayout(layout);
    else this.dispatch({ type: "layoutChanged", layout });
  }

  chooseTheme(theme: ThemeChoice): void {
    this.themeChosen = true;
    this.dispatch({ type: "themeChanged", theme });
    this.client.saveTheme(theme).catch((failure) => this.showError(failure));
  }

  private editLayout(layout: LayoutSettings): void {
    this.layoutEdited = true;
    this.dispatch({ type: "layoutChanged", layout });
    this.client.saveLayout(layout).catch((failure) => this.showError(failure));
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
    if (scanId === null || this.itemActionsOff() !== null) return;
    try {
      await this.client.openItem(scanId, node.id);
    } catch (failure) {
      this.showError(failure);
    }
  }

  async revealRow(node: NodeInfo): Promise<void> {
    const { scanId } = this.state;
    if (scanId === null || this.itemActionsOff() !== null) return;
    try {
      await this.client.revealItem(scanId, node.id);
    } catch (failure) {
      this.showError(failure);
    }
  }

  async trashRow(node: NodeInfo): Promise<void> {
    const { scanId } = this.state;
    if (scanId === null || this.itemActionsOff() !== null) return;
    if (!this.confirm(`Move ${node.path} to Trash?`)) return;
    const generation = this.generation;
    try {
      const status = await this.client.trashItem(scanId, node.id);
      if (generation === this.generation) {
        this.trashedPaths.push(node.path);
        this.dispatch({ type: "staleChanged", stale: status.stale });
      }
    } catch (failure) {
      this.showError(failure);
    }
  }
}

export { ROOT_NODE_ID };
