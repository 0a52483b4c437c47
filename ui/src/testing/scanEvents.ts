// Scan events for the tests of the page's "latest progress wins" folding (the event queue and the
// channel's line reader), which must both give the state that folding every event one by one gives.
import type { ScanEvent, ScanSummary } from "../client/types";
import { foldEvents, type ScanState } from "../scan-state/scanReducer";

export const summary: ScanSummary = {
  root: "/r",
  totalLogicalBytes: 10,
  totalAllocatedBytes: null,
  fileCount: 1,
  directoryCount: 1,
  errorCount: 1,
};

export const progress = (n: number, path = `/r/${n}`): ScanEvent => ({ type: "progress", entriesScanned: n, bytesScanned: n * 10, currentPath: path });
export const error = (n: number, path = `/r/e${n}`): ScanEvent => ({ type: "error", path, message: `denied ${n}` });

// The state that folding every event on its own, one batch per event, gives: what any batching
// of the same events must give.
export const foldOneByOne = (state: ScanState, events: readonly ScanEvent[]): ScanState =>
  events.reduce((folded, event) => foldEvents(folded, [event]), state);

// Streams where replacing a progress event by a later one is right or wrong.
export const foldCases: [string, ScanEvent[]][] = [
  ["progress only", [progress(6), progress(7), progress(8)]],
  ["errors between progress", [progress(6), error(1), progress(7), error(2), error(3), progress(8)]],
  ["an error last", [progress(6), error(1)]],
  ["a new start between progress", [progress(6), { type: "started", root: "/again" }, progress(1), error(1)]],
  ["progress after the end", [progress(6), { type: "completed", summary }, progress(9)]],
  ["cancelled between errors", [error(1), progress(6), { type: "cancelled", summary }, error(2), progress(7)]],
  ["an unknown event between progress", [progress(6), { type: "paused" } as unknown as ScanEvent, progress(7)]],
];

// A repeatable source of numbers below n.
export function seededRandom(seed: number): (n: number) => number {
  return (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
}

// A stream of 1 to 40 events of every kind, progress the most frequent. With `paths`, a third of
// the progress events and every error take their path from it.
export function generatedEvents(random: (n: number) => number, paths: readonly string[] = []): ScanEvent[] {
  const pathOr = (fallback: string) => (paths.length > 0 ? paths[random(paths.length)]! : fallback);
  const kinds: ((n: number) => ScanEvent)[] = [
    (n) => progress(n, pathOr(`/r/${n}`)),
    (n) => progress(n),
    (n) => progress(n),
    (n) => error(n, pathOr(`/r/e${n}`)),
    (n) => ({ type: "started", root: `/s${n}` }),
    (n) => ({ type: "completed", summary: { ...summary, fileCount: n } }),
    (n) => ({ type: "cancelled", summary: { ...summary, errorCount: n } }),
  ];
  return Array.from({ length: 1 + random(40) }, (_, n) => kinds[random(kinds.length)]!(n));
}
