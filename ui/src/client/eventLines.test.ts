import { describe, expect, it, vi } from "vitest";
import { foldEvents, INITIAL_SCAN_STATE, type ScanState } from "../scan-state/scanReducer";
import { readScanEventLines } from "./eventLines";
import { error, foldCases, foldOneByOne, generatedEvents, progress, seededRandom, summary } from "../testing/scanEvents";
import type { ScanEvent } from "./types";

const running: ScanState = { ...INITIAL_SCAN_STATE, status: "running", root: "/r", errorCount: 1 };

// A batch as the backend writes it: one event's compact JSON per line.
const linesOf = (events: readonly unknown[]) => events.map((event) => JSON.stringify(event)).join("\n");

function handedOn(text: string): ScanEvent[] {
  const events: ScanEvent[] = [];
  readScanEventLines(text, (event) => events.push(event));
  return events;
}

// What the page holds after the batch must be what folding every event one by one gives.
const foldAll = (events: readonly ScanEvent[]) => foldOneByOne(running, events);

describe("readScanEventLines", () => {
  it.each<[string, ScanEvent[]]>([
    ...foldCases,
    // Names may hold anything; JSON writes a line break inside a string as an escape.
    ["line breaks and event text inside paths", [progress(1, '/r/a\nb'), error(2, '/r/{"type":"started","root":"/x"}'), progress(3, '/r/\n{"type":"progress"')]],
    ["names beyond ASCII", [progress(1, "/r/häuser/日本"), error(2, "/r/\u{1F4C1}"), progress(3, "/r/ü")]],
  ])("folds %s like every event one by one", (_label, events) => {
    expect(foldEvents(running, handedOn(linesOf(events)))).toEqual(foldAll(events));
  });

  it("folds generated batches like every event one by one", () => {
    const random = seededRandom(2024);
    const paths = ["/r/a", "/r/a\nb", '/r/"q"', "/r/\\", "/r/ö", '/r/{"type":"progress"'];
    for (let batch = 0; batch < 300; batch++) {
      const events = generatedEvents(random, paths);
      expect(foldEvents(running, handedOn(linesOf(events)))).toEqual(foldAll(events));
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
