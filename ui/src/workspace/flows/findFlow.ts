import type { BackendClient } from "../../client/client";
import type { FindAnswer, ScanNode } from "../../client/types";
import { errorText } from "../../format/format";
import { Finder, type FindKey } from "../../find/finder";
import { fromScan } from "../scanNodes";
import type { Selection } from "../selection";
import { findAnswerCurrent } from "../state";
import type { WorkspaceStore } from "../store";

// The most matches a search shows (the backend's own limit).
export const FIND_LIMIT = 1000;

// The search by name, over the tree on screen. The Finder asks once typing rests and hands on an
// answer only while its text and scan are still the ones wanted; the state records which scan and
// text it answers, and each result keeps the scan it was found in.
export class FindFlow {
  private readonly finder: Finder;

  constructor(
    private readonly store: WorkspaceStore,
    client: BackendClient,
    private readonly selection: Selection,
    findDelayMs: number,
  ) {
    this.finder = new Finder(
      (key) => client.findNodes(key.scanId, key.query, FIND_LIMIT),
      (key, answer) => this.arrived(key, answer),
      (key, failure) => this.store.dispatch({ type: "findFailed", scanId: key.scanId, query: key.query, message: errorText(failure) }),
      findDelayMs,
    );
  }

  // The search wanted now: an open search with a text over the shown tree, while no walk runs.
  // Runs after every change of the state.
  trigger(): void {
    const { find, shownScanId: scanId, scan } = this.store.getState();
    const ended = scan.status === "complete" || scan.status === "cancelled";
    const shown = findAnswerCurrent(find, scanId);
    this.finder.want(find.open && find.query !== "" && scanId !== null && ended && !shown ? { scanId, query: find.query } : null);
  }

  stop(): void {
    this.finder.stop();
  }

  private arrived(key: FindKey, answer: FindAnswer): void {
    this.store.dispatch({ type: "findAnswered", scanId: key.scanId, query: key.query, total: answer.total, items: fromScan(key.scanId, answer.items) });
  }

  // Each change of the text searches again once typing rests; an empty text ends the search.
  setQuery(query: string): void {
    this.store.dispatch({ type: "findChanged", query, open: query !== "" });
  }

  // Back to the results of the text in the field (the field got the focus again).
  open(): void {
    const { query, open } = this.store.getState().find;
    if (query !== "" && !open) this.store.dispatch({ type: "findChanged", query, open: true });
  }

  close(): void {
    this.store.dispatch({ type: "findChanged", query: "", open: false });
  }

  // The results answer the text typed, over the tree on screen: the earlier results left in view
  // while a new text is searched are not to be acted on.
  private actionable(): boolean {
    const { find, shownScanId } = this.store.getState();
    return findAnswerCurrent(find, shownScanId);
  }

  // The result Enter reveals, kept within the results.
  highlight(index: number): void {
    const { items } = this.store.getState().find;
    if (items.length === 0 || !this.actionable()) return;
    this.store.dispatch({ type: "findHighlighted", index: Math.min(Math.max(index, 0), items.length - 1) });
  }

  // The table comes back with the item shown in it: its folders opened, its row selected and
  // scrolled to. The text stays in the field for the next look. A result of an earlier text
  // (Enter pressed before the new text's answer came) reveals nothing: it matches no longer what
  // was typed, and once selected in the table, Delete would act on it.
  async reveal(node: ScanNode): Promise<void> {
    if (!this.actionable()) return;
    this.store.dispatch({ type: "findChanged", query: this.store.getState().find.query, open: false });
    await this.selection.reveal(node);
  }
}
