import type { BackendClient } from "../client/client";
import type { ErrorsPage, NodeRef, SavedScan, ScanNode, SortKey, TreemapAnswer } from "../client/types";
import type { ScanChoice } from "../settings/scanOptions";
import type { MapKey } from "../treemap/mapLoader";
import type { ThemeChoice } from "../settings/theme";
import { spacedFrames, type FrameScheduler } from "../scan-state/eventBatcher";
import { FIND_DELAY_MS } from "../find/finder";
import { ROOT_NODE_ID, type WorkspaceState } from "./state";
import { WorkspaceStore } from "./store";
import { Selection } from "./selection";
import { FindFlow } from "./flows/findFlow";
import { ItemActions } from "./flows/itemActions";
import { MapFlow } from "./flows/mapFlow";
import { MultiSelect } from "./flows/multiSelect";
import { flattenRows, isMoreRow } from "../results/flattenRows";
import { RefreshFlow } from "./flows/refreshFlow";
import { ScanReleases } from "./flows/releases";
import { ResultsFlow } from "./flows/resultsFlow";
import { LIVE_ROUND_MS, LiveResults } from "./flows/liveResults";
import { PROGRESS_REDRAW_MS, RunningWalk, STATUS_POLL_MS } from "./flows/runningWalk";
import { ScanErrors } from "./flows/scanErrors";
import { ScanFlow } from "./flows/scanFlow";
import { ScanOptionsFlow } from "./flows/scanOptionsFlow";
import { SavedScansFlow } from "./flows/savedScansFlow";
import { SettingsFlow } from "./flows/settingsFlow";
import { TableTree } from "./flows/tableTree";

export { CHILDREN_LIMIT } from "./flows/tableTree";
export { RESULT_LIMIT } from "./flows/resultsFlow";
export { STATUS_POLL_MS, PROGRESS_REDRAW_MS } from "./flows/runningWalk";
export { ERRORS_PAGE_LIMIT } from "./flows/scanErrors";
export { FIND_LIMIT } from "./flows/findFlow";
export { IMPORTED_SCAN_REASON } from "./flows/itemActions";
export { exportFileName } from "./flows/scanFlow";
export { ROOT_NODE_ID };

export interface WorkspaceOptions {
  confirm?: (question: string) => boolean;
  scheduleFrame?: FrameScheduler;
  statusPollMs?: number;
  findDelayMs?: number;
  liveRoundMs?: number;
}

// The screen state and every flow that changes it. Kept apart from the components so that the
// flows run, and are tested, without a browser; the components subscribe to it. Each flow owns
// its state and drops its own stale answers; this class builds them around one store and one
// selection, starts and stops them, and is the one door the components use.
export class Workspace {
  private readonly store = new WorkspaceStore();
  private alive = false;
  private readonly walk: RunningWalk;
  private readonly settings: SettingsFlow;
  private readonly scanOptions: ScanOptionsFlow;
  private readonly tree: TableTree;
  private readonly selection: Selection;
  private readonly results: ResultsFlow;
  private readonly live: LiveResults;
  private readonly refresh: RefreshFlow;
  private readonly scans: ScanFlow;
  private readonly find: FindFlow;
  private readonly map: MapFlow;
  private readonly items: ItemActions;
  private readonly errors: ScanErrors;
  // The items marked together, the bar's Move to Trash and its Undo.
  readonly marks: MultiSelect;
  readonly savedScans: SavedScansFlow;
  private readonly client: BackendClient;

  constructor(backend: BackendClient, options: WorkspaceOptions = {}) {
    const store = this.store;
    this.savedScans = new SavedScansFlow(store, backend, (saved) => this.scans.openSavedScan(saved));
    // Every flow sees the scans' events without the saved-scan notices that follow them.
    const client = this.savedScans.noticing(backend);
    this.client = client;
    const releases = new ScanReleases(store, client);
    const confirm = options.confirm ?? ((question: string) => window.confirm(question));
    this.walk = new RunningWalk(store, client, options.scheduleFrame ?? spacedFrames(PROGRESS_REDRAW_MS), options.statusPollMs ?? STATUS_POLL_MS, confirm);
    this.settings = new SettingsFlow(store, client);
    this.tree = new TableTree(store, client);
    this.selection = new Selection(store, client, this.tree);
    this.results = new ResultsFlow(store, client, this.tree, this.selection);
    this.live = new LiveResults(store, client, options.liveRoundMs ?? LIVE_ROUND_MS);
    this.refresh = new RefreshFlow(store, client, this.walk, releases, this.results, this.selection);
    this.scanOptions = new ScanOptionsFlow(store, client, (node) => this.selection.path(node));
    this.scans = new ScanFlow(store, client, this.walk, releases, this.refresh, this.results, this.settings, () => this.scanOptions.options());
    this.find = new FindFlow(store, client, this.selection, options.findDelayMs ?? FIND_DELAY_MS);
    this.map = new MapFlow(store, client, this.selection);
    this.items = new ItemActions(
      store,
      client,
      confirm,
      (path) => this.refresh.noteTrashed(path),
      (items) => void this.refresh.refreshAfterChange(items.map((item) => item.path), items),
    );
    this.errors = new ScanErrors(store, client);
    this.marks = new MultiSelect(
      store,
      client,
      confirm,
      (path) => this.refresh.noteTrashed(path),
      (paths, items) => void this.refresh.refreshAfterChange(paths, items),
    );
    // After each change the results load when a scan has ended (the tree walked so far while it
    // runs), the search asks when wanted, and a map folder of a tree no longer shown is looked
    // for in the shown one.
    store.react(() => this.results.trigger());
    store.react(() => this.live.trigger());
    store.react(() => this.find.trigger());
    store.react(() => this.map.trigger());
    store.react(() => this.marks.sync());
  }

  getState = (): WorkspaceState => this.store.getState();

  subscribe = (listener: () => void): (() => void) => this.store.subscribe(listener);

  // --- start-up -------------------------------------------------------------------------------

  // Volumes and settings load apart: a failure of one keeps the other.
  async start(): Promise<void> {
    this.alive = true;
    let failed = false;
    const fail = (failure: unknown) => {
      if (!this.alive || failed) return;
      failed = true;
      this.store.showError(failure);
    };
    await Promise.all([
      this.client.listVolumes().then((volumes) => {
        if (this.alive) this.store.dispatch({ type: "volumesLoaded", volumes });
      }, fail),
      ...this.settings.loads(() => this.alive, fail),
      ...this.scanOptions.loads(() => this.alive),
    ]);
    await this.savedScans.start(() => this.alive);
  }

  // Every answer that arrives from now on belongs to an older epoch of the screen and is dropped.
  stop(): void {
    this.alive = false;
    this.store.newEpoch();
    this.walk.stopWatching();
    this.live.stop();
    this.find.stop();
  }

  // --- scans ----------------------------------------------------------------------------------

  beginScan(root: string): Promise<void> {
    return this.scans.beginScan(root);
  }

  openScanFile(path: string): Promise<void> {
    return this.scans.openScanFile(path);
  }

  chooseFolder(): Promise<void> {
    return this.scans.chooseFolder();
  }

  // A recent folder: its saved scan shown at once when it has one, scanned otherwise.
  openRecent(root: string): Promise<void> {
    return this.savedScans.openRecent(root, (folder) => this.scans.beginScan(folder));
  }

  openSavedScan(saved: SavedScan): Promise<void> {
    return this.scans.openSavedScan(saved);
  }

  chooseScanFile(): Promise<void> {
    return this.scans.chooseScanFile();
  }

  rescan(): Promise<void> {
    return this.scans.rescan();
  }

  exportCurrentScan(): Promise<void> {
    return this.scans.exportCurrentScan();
  }

  cancelCurrentScan(): Promise<void> {
    return this.walk.cancelAsked();
  }

  errorsPage(offset: number, limit: number): Promise<ErrorsPage | null> {
    return this.errors.page(offset, limit);
  }

  errorsText(): Promise<string> {
    return this.errors.text();
  }

  // --- results and the table ------------------------------------------------------------------

  loadResults(scanId: string): Promise<void> {
    return this.results.load(scanId);
  }

  changeSort(key: SortKey): void {
    this.results.changeSort(key);
  }

  toggleRow(node: ScanNode): Promise<void> {
    return this.tree.toggleRow(node);
  }

  showMore(folderId: number): Promise<void> {
    return this.tree.showMore(folderId);
  }

  refreshRow(node: ScanNode): Promise<void> {
    return this.refresh.refreshRow(node);
  }

  refreshStale(): Promise<void> {
    return this.refresh.refreshStale();
  }

  // --- selection ------------------------------------------------------------------------------

  selectRow(node: ScanNode): void {
    if (node.scanId === this.store.getState().shownScanId) this.selection.select(node.id);
  }

  revealNode(node: NodeRef): Promise<void> {
    return this.selection.reveal(node);
  }

  nodePath(node: NodeRef): Promise<ScanNode[]> {
    return this.selection.path(node);
  }

  // --- find -----------------------------------------------------------------------------------

  setFindQuery(query: string): void {
    this.find.setQuery(query);
  }

  openFind(): void {
    this.find.open();
  }

  closeFind(): void {
    this.find.close();
  }

  highlightFound(index: number): void {
    this.find.highlight(index);
  }

  revealFound(node: ScanNode): Promise<void> {
    return this.find.reveal(node);
  }

  // --- map ------------------------------------------------------------------------------------

  treemap(key: MapKey): Promise<TreemapAnswer> {
    return this.map.treemap(key);
  }

  // A running walk's unfinished folders among those a map answer draws.
  unfinishedFolders(key: MapKey, answer: TreemapAnswer): Promise<Set<number>> {
    return this.map.unfinishedFolders(key, answer);
  }

  zoomMap(folder: NodeRef): Promise<void> {
    return this.map.zoom(folder);
  }

  zoomOut(): boolean {
    return this.map.zoomOut();
  }

  // --- settings -------------------------------------------------------------------------------

  toggleFavorite(root: string): Promise<void> {
    return this.settings.toggleFavorite(root);
  }

  showMap(shown: boolean): void {
    this.settings.showMap(shown);
  }

  resizeMap(share: number, save: boolean): void {
    this.settings.resizeMap(share, save);
  }

  chooseTheme(theme: ThemeChoice): void {
    this.settings.chooseTheme(theme);
  }

  // The user closed the error and notice lines.
  closeBanners(): void {
    this.store.dispatch({ type: "bannersClosed" });
  }

  // --- scan options ---------------------------------------------------------------------------

  setScanChoice(key: ScanChoice, value: boolean): void {
    this.scanOptions.setChoice(key, value);
  }

  // Null once the pattern is in the list, else why it was refused (nothing is saved then).
  addExclusion(pattern: string): Promise<string | null> {
    return this.scanOptions.addExclusion(pattern);
  }

  removeExclusion(pattern: string): void {
    this.scanOptions.removeExclusion(pattern);
  }

  excludeFolder(node: ScanNode): Promise<void> {
    return this.scanOptions.excludeFolder(node);
  }

  dismissExcludedFolder(): void {
    this.scanOptions.dismissExcludedFolder();
  }

  // A folder where another file system is mounted, walked as a scan of its own.
  scanFilesystem(node: ScanNode): Promise<void> {
    return this.scans.beginScan(node.path);
  }

  // The path where a hard link's file is counted.
  countedPath(node: ScanNode): Promise<string> {
    return this.scanOptions.countedPath(node);
  }

  // --- item actions ---------------------------------------------------------------------------

  // Why the item actions are off for the scan on screen, or null when they are on.
  itemActionsOff(): string | null {
    return this.items.off();
  }

  openRow(node: ScanNode): Promise<void> {
    return this.items.openRow(node);
  }

  revealRow(node: ScanNode): Promise<void> {
    return this.items.revealRow(node);
  }

  trashRow(node: ScanNode): Promise<void> {
    return this.items.trashRow(node);
  }

  // --- several items --------------------------------------------------------------------------

  // Ctrl-click, Space: the item joins the marks or leaves them.
  toggleMark(node: ScanNode): void {
    this.marks.toggle(node, this.selection.selectedNode());
  }

  // Shift-click: the items from the last one marked to this one, in the order the table shows them.
  extendMarks(node: ScanNode): void {
    const state = this.store.getState();
    const shown = flattenRows(ROOT_NODE_ID, state.children, state.expanded, state.childTotals).flatMap((flat) => (isMoreRow(flat) ? [] : [flat.row]));
    this.marks.extendTo(node, shown, this.selection.selectedNode());
  }

  // Ctrl-click on a map tile: the node's record is asked of its scan first.
  async toggleMarkOf(node: NodeRef): Promise<void> {
    try {
      const path = await this.selection.path(node);
      const record = path[path.length - 1];
      if (record && record.id === node.id) this.toggleMark(record);
    } catch (failure) {
      this.store.showError(failure);
    }
  }

  // Delete with items marked moves them; else the selected item alone.
  trashMarkedOr(node: ScanNode): Promise<void> {
    return this.marks.getState().nodes.size > 0 ? this.marks.trashMarked() : this.items.trashRow(node);
  }
}
