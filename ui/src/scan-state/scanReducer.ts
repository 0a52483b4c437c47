import type { ScanEvent, ScanSummary } from "../client/types";

export type ScanViewStatus = "idle" | "running" | "complete" | "cancelled";

export interface ScanState {
  status: ScanViewStatus;
  root: string | null;
  entriesScanned: number;
  bytesScanned: number;
  currentPath: string | null;
  summary: ScanSummary | null;
  // Unreadable entries met so far: only counted while the walk runs (the errors panel pages
  // through them with get_errors), so that a walk full of them costs nothing per batch.
  errorCount: number;
}

export const INITIAL_SCAN_STATE: ScanState = Object.freeze({
  status: "idle",
  root: null,
  entriesScanned: 0,
  bytesScanned: 0,
  currentPath: null,
  summary: null,
  errorCount: 0,
});

export function startedState(root: string): ScanState {
  return { ...INITIAL_SCAN_STATE, status: "running", root };
}

// Folds a batch of a scan's events into one new state: started resets everything, progress takes
// the counters and path, error counts one more, completed and cancelled end the walk keeping its
// counters; events of any other type change nothing. Folding a batch gives the state that folding
// its events one at a time gives, but copies the state once per batch, so that a batch of
// thousands of progress or error events costs one allocation instead of thousands.
export function foldEvents(state: ScanState, events: readonly ScanEvent[]): ScanState {
  if (events.length === 0) return state;
  let draft: ScanState = { ...state };
  for (const event of events) {
    switch (event.type) {
      case "started":
        draft = startedState(event.root);
        break;
      case "progress":
        draft.status = "running";
        draft.entriesScanned = event.entriesScanned;
        draft.bytesScanned = event.bytesScanned;
        draft.currentPath = event.currentPath;
        break;
      case "error":
        draft.errorCount += 1;
        break;
      case "completed":
      case "cancelled":
        draft.status = event.type === "completed" ? "complete" : "cancelled";
        draft.summary = event.summary;
        draft.currentPath = null;
        break;
      default:
        break;
    }
  }
  return draft;
}
