import type { ScanEvent, ScanSummary } from "../client/types";

export type ScanViewStatus = "idle" | "running" | "complete" | "cancelled";

export interface ScanErrorEntry {
  path: string;
  message: string;
}

export interface ScanState {
  status: ScanViewStatus;
  root: string | null;
  entriesScanned: number;
  bytesScanned: number;
  currentPath: string | null;
  summary: ScanSummary | null;
  errors: readonly ScanErrorEntry[];
}

export const INITIAL_SCAN_STATE: ScanState = Object.freeze({
  status: "idle",
  root: null,
  entriesScanned: 0,
  bytesScanned: 0,
  currentPath: null,
  summary: null,
  errors: Object.freeze([]) as readonly ScanErrorEntry[],
});

export function startedState(root: string): ScanState {
  return { ...INITIAL_SCAN_STATE, status: "running", root };
}

// Folds a batch of a scan's events into one new state: started resets everything, progress takes
// the counters and path, error appends an entry, completed and cancelled end the walk keeping its
// counters and errors; events of any other type change nothing. Folding a batch gives the state
// that folding its events one at a time gives, but copies the state once per batch and the error
// list at most once, so that a batch of thousands of progress or error events costs one
// allocation instead of thousands.
export function foldEvents(state: ScanState, events: readonly ScanEvent[]): ScanState {
  if (events.length === 0) return state;
  let draft: ScanState = { ...state };
  let errors: ScanErrorEntry[] | null = null;
  for (const event of events) {
    switch (event.type) {
      case "started":
        draft = startedState(event.root);
        errors = null;
        break;
      case "progress":
        draft.status = "running";
        draft.entriesScanned = event.entriesScanned;
        draft.bytesScanned = event.bytesScanned;
        draft.currentPath = event.currentPath;
        break;
      case "error":
        if (errors === null) {
          errors = draft.errors.slice();
          draft.errors = errors;
        }
        errors.push({ path: event.path, message: event.message });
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
