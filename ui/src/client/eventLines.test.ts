import { describe, expect, it, vi } from "vitest";
import { INITIAL_SCAN_STATE, scanReducer, type ScanState } from "../scan-state/scanReducer";
import { readScanEventLines } from "./eventLines";
import type { ScanEvent, ScanSummary } from "./types";

const summary: ScanSummary = { root: "/r", totalLogicalBytes: 10, totalAllocatedBytes: null, fileCount: 1, directoryCount: 1, errorCount: 1 };
const running: ScanState = { ...INITIAL_SCAN_STATE, status: "running", root: "/r", errors: [{ path: "/r/old", message: "denied" }] };
const progress = (n: number, path = `/r/${n}`): ScanEvent => ({ type: "progress", entriesScanned: n, bytesScanned: n * 10, currentPath: path });
const error = (n: number, path = `/r/e${n}`): ScanEvent => ({ type: "error", path, message: `denied ${n}` });

// A batch as the backend writes it: one event's compact JSON per line.
const linesOf = (events: readonly unknown[]) => events.map((event) => JSON.stringify(event)).join("\n");

function handedOn(text: string): ScanEvent[] {
  const events: ScanEvent[] = [];
  readScanEventLines(text, (event) => events.push(event));
  return events;
}

// What the page holds after the batch must be what folding every event one by one gives.
const foldAll = (events: readonly ScanEvent[]) => events.reduce(scanReducer, running);

describe("readScanEventLines", () => {
  it.each<[string, ScanEvent[]]>([
    ["progress only", [progress(6), progress(7), progress(8)]],
    ["errors between progress", [progress(6), error(1), progress(7), error(2), error(3), progress(8)]],
    ["an error last", [progress(6), error(1)]],
    ["a new start between progress", [progress(6), { type: "started", root: "/again" }, progress(1), error(1)]],
    ["progress after the end", [progress(6), { type: "completed", summary }, progress(9)]],
    ["cancelled between errors", [error(1), progress(6), { type: "cancelled", summary }, error(2), progress(7)]],
    ["an unknown event between progress", [progress(6), { type: "paused" } as unknown as ScanEvent, progress(7)]],
    // Names may hold anything; JSON writes a line break inside a string as an escape.
    ["line breaks and event text inside paths", [progress(1, '/r/a\nb'), error(2, '/r/{"type":"started","root":"/x"}'), progress(3, '/r/\n{"type":"progress"')]],
    ["names beyond ASCII", [progress(1, "/r/häuser/日本"), error(2, "/r/\u{1F4C1}"), progress(3, "/r/ü")]],
  ])("folds %s like every event one by one", (_label, events) => {
    expect(handedOn(linesOf(events)).reduce(scanReducer, running)).toEqual(foldAll(events));
  });

  it("folds generated batches like every event one by one", () => {
    let seed = 2024;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const paths = ["/r/a", "/r/a\nb", '/r/"q"', "/r/\\", "/r/ö", '/r/{"type":"progress"'];
    const kinds: ((n: number) => ScanEvent)[] = [
      (n) => progress(n, paths[random(paths.length)]),
      (n) => progress(n),
      (n) => progress(n),
      (n) => error(n, paths[random(paths.length)]),
      (n) => ({ type: "started", root: `/s${n}` }),
      (n) => ({ type: "completed", summary: { ...summary, fileCount: n } }),
      (n) => ({ type: "cancelled", summary: { ...summary, errorCount: n } }),
    ];
    for (let batch = 0; batch < 300; batch++) {
      const events = Array.from({ length: 1 + random(40) }, (_, n) => kinds[random(kinds.length)]!(n));
      expect(handedOn(linesOf(events)).reduce(scanReducer, running)).toEqual(foldAll(events));
    }
  });

  it("parses the last progress event of a run and every other event, in order", () => {
    const events: ScanEvent[] = [{ type: "started", root: "/r" }];
    for (let n = 1; n <= 10_000; n++) {
      events.push(progress(n));
      if (n % 2500 === 0) events.push(error(n));
    }
    events.push({ type: "completed", summary });
    expect(handedOn(linesOf(events))).toEqual([
      { type: "started", root: "/r" },
      error(2500),
      error(5000),
      error(7500),
      error(10_000),
      progress(10_000),
      { type: "completed", summary },
    ]);
  });

  it("skips a line that is not JSON and reads the rest", () => {
    const report = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const text = [JSON.stringify(error(1)), "{not json", JSON.stringify({ type: "completed", summary })].join("\n");
    expect(handedOn(text)).toEqual([error(1), { type: "completed", summary }]);
    expect(report).toHaveBeenCalledTimes(1);
    report.mockRestore();
  });

  it("reads nothing from an empty batch", () => {
    expect(handedOn("")).toEqual([]);
  });
});
