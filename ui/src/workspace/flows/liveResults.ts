import type { BackendClient } from "../../client/client";
import type { ChildrenPage, SortSpec } from "../../client/types";
import { shownFolderIds } from "../loadedRows";
import { fromScan } from "../scanNodes";
import { ROOT_NODE_ID, type SnapshotPage, type WorkspaceState } from "../state";
import type { WorkspaceStore } from "../store";
import { RESULT_LIMIT } from "./resultsFlow";
import { CHILDREN_LIMIT } from "./tableTree";

// How often the tree walked so far is asked for while a walk runs: the backend publishes a new
// snapshot about once a second.
export const LIVE_ROUND_MS = 1000;
// The first snapshot is published about 0.3 s into the walk: the first round asks a little after
// (a walk that short shows its final results at once), then every quarter round until it answers.
const FIRST_ROUND_SHARE = 0.5;
// The largest items and the extensions go through the whole tree: they are asked again only
// once this many times their last answer's time has passed, so a slow answer is asked less often
// (every answer's work takes a core the walk would use: a twentieth of the time at most).
const INSIGHTS_COST_FACTOR = 20;

// A walk of this computer running while its own tree is on screen (or nothing is yet): its
// snapshots can be shown. A refresh keeps the refreshed tree on screen, and a scan file or saved
// scan is read whole before it can be asked.
export function browsingWalk(state: WorkspaceState): boolean {
  return (
    state.scan.status === "running" &&
    state.scanId !== null &&
    state.sourceFile === null &&
    state.savedScan === null &&
    (state.shownScanId === null || state.shownScanId === state.scanId)
  );
}

function sameSort(a: SortSpec | null, b: SortSpec): boolean {
  return a !== null && a.by === b.by && a.direction === b.direction;
}

function notReady(failure: unknown): boolean {
  return typeof failure === "object" && failure !== null && (failure as { kind?: unknown }).kind === "scanNotReady";
}

// The table and the insights while a walk runs, from the backend's latest snapshot of the tree
// walked so far: one round of queries at a time, a new one about once a second (less often when
// answers are slow: never more than half the time is spent asking). The rows keep their order
// until the user sorts again; the final results replace them when the walk ends. A round's
// answers are dropped once the walk has ended or another tree is on screen.
export class LiveResults {
  private watched: { scanId: string; epoch: number } | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private inFlight = false;
  // The order the rows on screen were asked in; another one re-sorts them at the next round.
  private orderedBy: SortSpec | null = null;
  private insights = { askedAt: -Infinity, took: 0 };

  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
    private readonly roundMs: number = LIVE_ROUND_MS,
    private readonly now: () => number = () => performance.now(),
  ) {}

  // Runs after every change of the state: starts watching a walk that can be browsed, stops
  // when it ends, and asks at once when the user sorted the rows anew.
  trigger(): void {
    const state = this.store.getState();
    if (!browsingWalk(state) || state.scanId === null) {
      this.stop();
      return;
    }
    const epoch = this.store.epoch;
    if (this.watched?.scanId !== state.scanId || this.watched.epoch !== epoch) {
      this.stop();
      this.watched = { scanId: state.scanId, epoch };
      this.orderedBy = null;
      this.insights = { askedAt: -Infinity, took: 0 };
      this.schedule(this.roundMs * FIRST_ROUND_SHARE);
      return;
    }
    if (state.shownScanId === state.scanId && !sameSort(this.orderedBy, state.sort) && !this.inFlight) this.schedule(0);
  }

  stop(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.watched = null;
  }

  private schedule(delay: number): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.round();
    }, delay);
  }

  private watching(scanId: string, epoch: number): boolean {
    return this.watched?.scanId === scanId && this.watched.epoch === epoch && this.store.isCurrent(epoch) && browsingWalk(this.store.getState());
  }

  private async round(): Promise<void> {
    const watched = this.watched;
    if (watched === null) return;
    // The round of a walk that was left is still out: this walk asks once it is back.
    if (this.inFlight) {
      this.schedule(this.roundMs / 4);
      return;
    }
    const { scanId, epoch } = watched;
    const state = this.store.getState();
    const sort = state.sort;
    const started = this.now();
    const shown = state.shownScanId === scanId;
    // The open folders are asked again with the root, each for as many rows as it shows.
    const folders = shown ? shownFolderIds(state) : [ROOT_NODE_ID];
    // Until the first snapshot is on screen the root alone is asked, to learn whether there is one.
    const insightsDue = shown && started - this.insights.askedAt >= Math.max(this.roundMs, INSIGHTS_COST_FACTOR * this.insights.took);
    this.inFlight = true;
    const table = this.askTable(scanId, folders, sort, state).then((pages) => {
      if (!this.watching(scanId, epoch) || !sameSort(sort, this.store.getState().sort)) return;
      const keepOrder = sameSort(this.orderedBy, sort) && this.store.getState().shownScanId === scanId;
      this.orderedBy = sort;
      this.store.dispatch({ type: "snapshotLoaded", snapshot: { scanId, pages, keepOrder } });
    });
    const insights = insightsDue ? this.askInsights(scanId, epoch) : Promise.resolve();
    // The round ends when every answer is in, so that a slow one never has a second beside it.
    const outcomes = await Promise.allSettled([table, insights]);
    this.inFlight = false;
    // Before the first snapshot the backend has nothing to answer from: asked again soon. Any
    // other failure is asked again at the next round; the final results say the rest.
    const ready = !outcomes.some((outcome) => outcome.status === "rejected" && notReady(outcome.reason));
    if (!this.watching(scanId, epoch)) return;
    const elapsed = this.now() - started;
    const resorted = this.orderedBy !== null && !sameSort(this.orderedBy, this.store.getState().sort);
    if (!ready) this.schedule(this.roundMs / 4);
    else if (resorted) this.schedule(0);
    else this.schedule(Math.max(this.roundMs - elapsed, elapsed));
  }

  private async askTable(scanId: string, folders: readonly number[], sort: SortSpec, state: WorkspaceState): Promise<Map<number, SnapshotPage>> {
    const ask = (folder: number): Promise<ChildrenPage | null> => {
      const limit = Math.max(CHILDREN_LIMIT, state.children.get(folder)?.length ?? 0);
      const answer = this.client.getChildren(scanId, folder === ROOT_NODE_ID ? null : folder, sort, 0, limit);
      // A folder other than the root that cannot be asked keeps its rows; the root's failure ends the round.
      return folder === ROOT_NODE_ID ? answer : answer.catch(() => null);
    };
    const answers = await Promise.all(folders.map(ask));
    const pages = new Map<number, SnapshotPage>();
    folders.forEach((folder, index) => {
      const page = answers[index];
      if (page) pages.set(folder, { items: fromScan(scanId, page.items), total: page.total });
    });
    return pages;
  }

  private async askInsights(scanId: string, epoch: number): Promise<void> {
    const askedAt = this.now();
    const [files, folders, extensions] = await Promise.all([
      this.client.getTopItems(scanId, "files", RESULT_LIMIT),
      this.client.getTopItems(scanId, "directories", RESULT_LIMIT),
      this.client.getExtensionBreakdown(scanId, RESULT_LIMIT),
    ]);
    this.insights = { askedAt, took: this.now() - askedAt };
    if (!this.watching(scanId, epoch)) return;
    this.store.dispatch({
      type: "snapshotInsightsLoaded",
      scanId,
      largestFiles: fromScan(scanId, files),
      largestFolders: fromScan(scanId, folders),
      extensions,
    });
  }
}
