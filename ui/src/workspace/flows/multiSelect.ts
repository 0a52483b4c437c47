import type { BackendClient } from "../../client/client";
import type { ItemError, ScanNode } from "../../client/types";
import { errorText } from "../../format/format";
import { isWithin } from "../../paths/paths";
import type { WorkspaceStore } from "../store";
import { itemActionsOff, RUNNING_SCAN_REASON } from "./itemActions";

// The confirmation names this many items, then how many more.
export const CONFIRM_LISTED = 10;

// What the last move to the trash can undo: the ids the backend gave and the paths they had.
export interface UndoOffer {
  trashIds: readonly string[];
  paths: readonly string[];
}

export interface MarksState {
  // The scan the marked nodes came from: marks of another tree are dropped.
  scanId: string | null;
  // The marked items by node id, in the order marked.
  nodes: ReadonlyMap<number, ScanNode>;
  // Where a Shift-click's range starts: the item last marked or unmarked by itself.
  anchorId: number | null;
  // A move to the trash or an undo is under way: the bar's buttons wait.
  busy: boolean;
  undo: UndoOffer | null;
}

const NO_MARKS: MarksState = { scanId: null, nodes: new Map(), anchorId: null, busy: false, undo: null };

// The items with none of their folders among them: moving those moves all, and their sizes
// added count every byte once.
export function outermost(nodes: Iterable<ScanNode>): ScanNode[] {
  const all = [...nodes];
  const folders = all.filter((node) => node.kind === "directory");
  return all.filter((node) => !folders.some((folder) => folder !== node && isWithin(node.path, folder.path)));
}

export function markedTotals(nodes: Iterable<ScanNode>): { count: number; bytes: number } {
  const items = outermost(nodes);
  return { count: items.length, bytes: items.reduce((sum, item) => sum + item.logicalBytes, 0) };
}

// The one question before a move: every path up to CONFIRM_LISTED, then how many more.
export function trashQuestion(items: readonly ScanNode[]): string {
  if (items.length === 1 && items[0]) return `Move ${items[0].path} to Trash?`;
  const listed = items.slice(0, CONFIRM_LISTED).map((item) => item.path);
  const more = items.length - listed.length;
  return [`Move ${items.length} items to Trash?`, "", ...listed, ...(more > 0 ? [`and ${more} more`] : [])].join("\n");
}

function itemErrorText(error: ItemError): string {
  return errorText(error);
}

// The banner's text for items a command refused: how many, then the first few reasons.
export function refusedText(verb: string, total: number, refused: readonly string[]): string {
  const shown = refused.slice(0, 3).join("; ");
  const more = refused.length > 3 ? `; and ${refused.length - 3} more` : "";
  return `${refused.length} of ${total} items could not be ${verb}: ${shown}${more}`;
}

// Several items marked at once in the table, the map and the search results, and what the bar
// does with them: move them to the trash in one command and undo that. The marks are nodes of
// the shown scan; a new tree on screen drops them.
export class MultiSelect {
  private state: MarksState = NO_MARKS;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
    private readonly confirm: (question: string) => boolean,
    // Told of each item of the shown scan moved to the trash.
    private readonly onTrashed: (path: string) => void,
    // Told once items went or came back: their folders are walked again.
    private readonly afterChange: (paths: readonly string[], items: readonly ScanNode[]) => void,
  ) {}

  getState = (): MarksState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(change: Partial<MarksState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener();
  }

  // Called after every change of the screen: marks of a tree no longer shown go.
  sync(): void {
    const shown = this.store.getState().shownScanId;
    if (this.state.nodes.size > 0 && this.state.scanId !== shown) this.set({ scanId: shown, nodes: new Map(), anchorId: null });
  }

  isMarked(node: ScanNode): boolean {
    return this.state.scanId === node.scanId && this.state.nodes.has(node.id);
  }

  // Ctrl-click or Space: the item joins the marks or leaves them. The first mark takes the
  // selected item along, as a Ctrl-click adds to what is selected.
  toggle(node: ScanNode, selected: ScanNode | null = null): void {
    if (!this.ofShownScan(node)) return;
    const nodes = new Map(this.state.scanId === node.scanId ? this.state.nodes : []);
    if (nodes.size === 0 && selected && selected.id !== node.id && this.ofShownScan(selected)) nodes.set(selected.id, selected);
    if (nodes.has(node.id)) nodes.delete(node.id);
    else nodes.set(node.id, node);
    this.set({ scanId: node.scanId, nodes, anchorId: node.id, undo: null });
  }

  // Shift-click: every item from the anchor to this one, in the order shown, joins the marks.
  extendTo(node: ScanNode, shownInOrder: readonly ScanNode[], selected: ScanNode | null = null): void {
    if (!this.ofShownScan(node)) return;
    const anchorId = this.state.anchorId ?? selected?.id ?? node.id;
    const from = shownInOrder.findIndex((item) => item.id === anchorId);
    const to = shownInOrder.findIndex((item) => item.id === node.id);
    if (from < 0 || to < 0) return this.toggle(node, selected);
    const nodes = new Map(this.state.scanId === node.scanId ? this.state.nodes : []);
    for (const item of shownInOrder.slice(Math.min(from, to), Math.max(from, to) + 1)) nodes.set(item.id, item);
    this.set({ scanId: node.scanId, nodes, anchorId, undo: null });
  }

  clear(): void {
    if (this.state.nodes.size > 0 || this.state.anchorId !== null) this.set({ nodes: new Map(), anchorId: null });
  }

  dismissUndo(): void {
    if (this.state.undo) this.set({ undo: null });
  }

  private ofShownScan(node: ScanNode): boolean {
    const state = this.store.getState();
    return node.scanId === state.shownScanId && itemActionsOff(state) === null;
  }

  // One question, one command: each item checked and moved on its own; those refused are named
  // in the banner, those moved offered for Undo and their folders walked again.
  async trashMarked(): Promise<void> {
    const state = this.store.getState();
    const scanId = this.state.scanId;
    const off = itemActionsOff(state);
    if (off === RUNNING_SCAN_REASON) this.store.showError(off);
    if (this.state.busy || scanId === null || scanId !== state.shownScanId || off !== null) return;
    const items = outermost(this.state.nodes.values());
    if (items.length === 0 || !this.confirm(trashQuestion(items))) return;
    const epoch = this.store.epoch;
    this.set({ busy: true });
    try {
      const answer = await this.client.trashItems(
        scanId,
        items.map((item) => ({ nodeId: item.id, expectedPath: item.path })),
      );
      const moved: ScanNode[] = [];
      const trashIds: string[] = [];
      const refused: string[] = [];
      answer.results.forEach((result, index) => {
        const item = items[index];
        if (!item) return;
        if ("ok" in result) {
          moved.push(item);
          trashIds.push(result.ok.trashId);
        } else refused.push(`${item.path}: ${itemErrorText(result.error)}`);
      });
      this.set({ busy: false, nodes: new Map(), anchorId: null, undo: trashIds.length > 0 ? { trashIds, paths: moved.map((item) => item.path) } : null });
      if (refused.length > 0) this.store.showError(refusedText("moved to the trash", items.length, refused));
      if (moved.length > 0 && this.store.isCurrent(epoch)) {
        for (const item of moved) this.onTrashed(item.path);
        this.store.dispatch({ type: "staleChanged", stale: answer.status?.stale ?? true });
        this.afterChange(moved.map((item) => item.path), moved);
      }
    } catch (failure) {
      this.set({ busy: false });
      this.store.showError(failure);
    }
  }

  // Puts back what the last move sent to the trash; what cannot come back is named in the banner
  // and stays in the trash. The folders it comes back to are walked again.
  async undo(): Promise<void> {
    const offer = this.state.undo;
    if (this.state.busy || offer === null) return;
    this.set({ busy: true });
    try {
      const answer = await this.client.restoreItems(offer.trashIds);
      const restored: string[] = [];
      const refused: string[] = [];
      answer.results.forEach((result, index) => {
        if ("ok" in result) restored.push(result.ok.path);
        else refused.push(itemErrorText(result.error) || (offer.paths[index] ?? ""));
      });
      this.set({ busy: false, undo: null });
      if (refused.length > 0) this.store.showError(refusedText("put back", offer.trashIds.length, refused));
      if (restored.length > 0) this.afterChange(restored, []);
    } catch (failure) {
      this.set({ busy: false });
      this.store.showError(failure);
    }
  }
}
