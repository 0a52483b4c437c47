import type { BackendClient } from "../../client/client";
import type { ChangeTotals, ChangedNodeInfo, SavedScan, SaveNotice, ScanEvent } from "../../client/types";
import { errorText } from "../../format/format";
import { ROOT_NODE_ID } from "../state";
import type { WorkspaceStore } from "../store";
import { rootUnreadableBySummary } from "./unreadableRoot";

export const CHANGES_LIMIT = 20;
export const REMOVED_LIMIT = 50;
const BASE_POLL_MS = 50;

// The changes of the scan on screen since one of its root's saved scans.
export interface ChangesState {
  base: SavedScan;
  // The scan on screen they were asked for.
  scanId: string;
  loading: boolean;
  totals: ChangeTotals | null;
  grew: readonly ChangedNodeInfo[];
  shrank: readonly ChangedNodeInfo[];
  // The entries gone from anywhere below the root (the outermost of each), with their old sizes.
  removed: readonly ChangedNodeInfo[];
  removedTotal: number;
  failure: string | null;
}

export interface SavedScansState {
  // Every saved scan, newest first.
  list: readonly SavedScan[];
  // The saved scans written from scans of this page (their own saved state is no base for them).
  ownSaved: ReadonlyMap<string, string>;
  // A save that failed, told once in the page; null once dismissed or when none failed.
  saveFailure: string | null;
  changes: ChangesState | null;
}

const INITIAL: SavedScansState = { list: [], ownSaved: new Map(), saveFailure: null, changes: null };

function isSaveNotice(event: unknown): event is SaveNotice {
  const type = (event as { type?: unknown } | null)?.type;
  return type === "saved" || type === "saveFailed";
}

// Saved scans and what changed since one of them: the list for the sidebar's recent folders, a
// saved scan shown at once, the notice of a failed save, and the changes of the scan on screen
// since a saved scan of its root (that saved scan read into a scan of its own, released when the
// changes are closed or the screen shows another scan). It keeps a small state of its own and
// drops every answer for a scan no longer on screen.
export class SavedScansFlow {
  private state: SavedScansState = INITIAL;
  private readonly listeners = new Set<() => void>();
  private failureTold = false;
  // The scan read from the saved scan the changes are compared with.
  private baseScanId: string | null = null;
  private changesCount = 0;

  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
    private readonly open: (saved: SavedScan) => Promise<void>,
  ) {
    // Another scan on screen ends the changes of the one before.
    store.react(() => {
      const changes = this.state.changes;
      if (changes !== null && changes.scanId !== this.store.getState().shownScanId) this.closeChanges();
    });
  }

  getState = (): SavedScansState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // The client as every other flow uses it: the saved-scan notices that follow a scan's final
  // event are taken out of its events here.
  noticing(client: BackendClient): BackendClient {
    const watch = (scan: () => string | null, onEvent: (event: ScanEvent) => void) => (event: ScanEvent) => {
      if (isSaveNotice(event)) this.noticed(event, scan());
      else onEvent(event);
    };
    return {
      ...client,
      startScan: async (root, options, onEvent) => {
        let scanId: string | null = null;
        const started = await client.startScan(root, options, watch(() => scanId, onEvent));
        scanId = started.scanId;
        return started;
      },
      refreshFolder: async (id, node, onEvent) => {
        let scanId: string | null = null;
        const started = await client.refreshFolder(id, node, watch(() => scanId, onEvent));
        scanId = started.scanId;
        return started;
      },
    };
  }

  // Lists the saved scans; at start-up the newest one is shown at once when nothing else is (one
  // of a root that could not be read shows nothing: it is passed over).
  async start(alive: () => boolean): Promise<void> {
    await this.reload();
    const newest = this.state.list.find((saved) => !rootUnreadableBySummary(saved.summary));
    const { scanId, currentRoot } = this.store.getState();
    if (alive() && newest !== undefined && scanId === null && currentRoot === null) await this.open(newest);
  }

  async reload(): Promise<void> {
    try {
      const list = await this.client.listSavedScans();
      this.set({ ...this.state, list });
    } catch {
      // The list only adds to the sidebar: without it the recent folders are scanned as before.
    }
  }

  // The newest saved scan of a root.
  savedOf(root: string): SavedScan | undefined {
    return this.state.list.find((saved) => saved.root === root);
  }

  // A recent folder with a saved scan shows that at once; another is scanned, and so is one whose
  // saved scan found it unreadable (it may be readable now, and the saved scan holds nothing).
  async openRecent(root: string, scan: (root: string) => Promise<void>): Promise<void> {
    const saved = this.savedOf(root);
    if (saved === undefined || rootUnreadableBySummary(saved.summary)) return scan(root);
    return this.open(saved);
  }

  // The saved scans the scan on screen can be compared with: its root's, but for its own save.
  bases(): SavedScan[] {
    const { shownScanId, scan, savedScan, sourceFile } = this.store.getState();
    if (shownScanId === null || scan.root === null || savedScan !== null || sourceFile !== null) return [];
    if (scan.status !== "complete") return [];
    const own = this.state.ownSaved.get(shownScanId);
    return this.state.list.filter((saved) => saved.root === scan.root && saved.id !== own);
  }

  dismissSaveFailure(): void {
    this.set({ ...this.state, saveFailure: null });
  }

  // Compares the scan on screen with a saved scan of its root.
  async showChanges(base: SavedScan): Promise<void> {
    const scanId = this.store.getState().shownScanId;
    if (scanId === null) return;
    this.closeChanges();
    const count = ++this.changesCount;
    const current = () => count === this.changesCount;
    this.set({ ...this.state, changes: { base, scanId, loading: true, totals: null, grew: [], shrank: [], removed: [], removedTotal: 0, failure: null } });
    try {
      const baseScanId = (await this.client.openSavedScan(base.id, null)).scanId;
      if (!current()) {
        this.release(baseScanId);
        return;
      }
      this.baseScanId = baseScanId;
      await this.readBase(baseScanId, current);
      if (!current()) return;
      const [totals, grew, shrank, removed] = await Promise.all([
        this.client.compareScans(scanId, baseScanId),
        this.client.getTopChanges(scanId, baseScanId, "grew", CHANGES_LIMIT),
        this.client.getTopChanges(scanId, baseScanId, "shrank", CHANGES_LIMIT),
        this.client.getRemoved(scanId, baseScanId, ROOT_NODE_ID, 0, REMOVED_LIMIT),
      ]);
      if (!current()) return;
      this.set({ ...this.state, changes: { base, scanId, loading: false, totals, grew, shrank, removed: removed.items, removedTotal: removed.total, failure: null } });
    } catch (failure) {
      if (!current() || this.state.changes === null) return;
      this.set({ ...this.state, changes: { ...this.state.changes, loading: false, failure: errorText(failure) } });
    }
  }

  closeChanges(): void {
    ++this.changesCount;
    if (this.baseScanId !== null) this.release(this.baseScanId);
    this.baseScanId = null;
    if (this.state.changes !== null) this.set({ ...this.state, changes: null });
  }

  // Waits until the saved scan has been read (its status leaves "running").
  private async readBase(baseScanId: string, current: () => boolean): Promise<void> {
    for (;;) {
      const status = await this.client.getScanSummary(baseScanId);
      if (status.status === "failed") throw new Error(status.errorMessage ?? "The saved scan could not be read");
      if (status.status !== "running" || !current()) return;
      await new Promise((done) => setTimeout(done, BASE_POLL_MS));
    }
  }

  private noticed(notice: SaveNotice, scanId: string | null): void {
    if (notice.type === "saved") {
      const ownSaved = new Map(this.state.ownSaved);
      if (scanId !== null) ownSaved.set(scanId, notice.savedId);
      this.set({ ...this.state, ownSaved });
      void this.reload();
      return;
    }
    // A disk too full to save on would fail every save: it is said once.
    if (this.failureTold) return;
    this.failureTold = true;
    this.set({ ...this.state, saveFailure: notice.message });
  }

  private release(scanId: string): void {
    this.client.releaseScan(scanId).catch(() => undefined);
  }

  private set(state: SavedScansState): void {
    this.state = state;
    for (const listener of this.listeners) listener();
  }
}
