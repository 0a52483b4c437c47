import { describe, expect, it, vi } from "vitest";
import type { ScanEvent, ScanSummary } from "../client/types";
import { createEventBatcher, spacedFrames } from "./eventBatcher";
import { foldEvents, INITIAL_SCAN_STATE, scanReducer, type ScanState } from "./scanReducer";

const summary: ScanSummary = {
  root: "/r",
  totalLogicalBytes: 10,
  totalAllocatedBytes: null,
  fileCount: 1,
  directoryCount: 1,
  errorCount: 1,
};

const running: ScanState = {
  ...INITIAL_SCAN_STATE,
  status: "running",
  root: "/r",
  entriesScanned: 5,
  bytesScanned: 50,
  currentPath: "/r/x",
  errors: [{ path: "/r/locked", message: "denied" }],
};

describe("scanReducer", () => {
  it.each<[string, ScanEvent, Partial<ScanState>]>([
    ["started resets everything", { type: "started", root: "/canon" }, { ...INITIAL_SCAN_STATE, status: "running", root: "/canon" }],
    [
      "progress takes the counters and path",
      { type: "progress", entriesScanned: 9, bytesScanned: 90, currentPath: "/r/y" },
      { status: "running", entriesScanned: 9, bytesScanned: 90, currentPath: "/r/y" },
    ],
    ["error appends an entry", { type: "error", path: "/r/z", message: "gone" }, { errors: [...running.errors, { path: "/r/z", message: "gone" }] }],
    ["completed keeps counters", { type: "completed", summary }, { status: "complete", summary, currentPath: null, entriesScanned: 5 }],
    ["cancelled keeps errors", { type: "cancelled", summary }, { status: "cancelled", summary, currentPath: null, errors: running.errors }],
  ])("%s", (_label, event, expected) => {
    expect(scanReducer(running, event)).toMatchObject(expected);
  });

  it("ignores an unknown event", () => {
    expect(scanReducer(running, { type: "paused" } as unknown as ScanEvent)).toBe(running);
  });
});

describe("foldEvents", () => {
  it("gives the same state as reducing event by event", () => {
    const events: ScanEvent[] = [
      { type: "progress", entriesScanned: 6, bytesScanned: 60, currentPath: "/r/a" },
      { type: "error", path: "/r/b", message: "denied" },
      { type: "progress", entriesScanned: 7, bytesScanned: 70, currentPath: "/r/c" },
      { type: "started", root: "/again" },
      { type: "error", path: "/again/d", message: "denied" },
      { type: "progress", entriesScanned: 1, bytesScanned: 1, currentPath: "/again/e" },
      { type: "completed", summary },
    ];
    for (let cut = 0; cut <= events.length; cut++) {
      const folded = foldEvents(foldEvents(running, events.slice(0, cut)), events.slice(cut));
      expect(folded).toEqual(events.reduce(scanReducer, running));
    }
    expect(running.errors).toHaveLength(1);
  });
});

describe("createEventBatcher", () => {
  it("hands on everything that arrived before the frame in one delivery", () => {
    const frames: (() => void)[] = [];
    const deliveries: number[] = [];
    const push = createEventBatcher((events) => deliveries.push(events.length), (run) => frames.push(run));
    for (let i = 0; i < 3000; i++) push({ type: "progress", entriesScanned: i, bytesScanned: i, currentPath: "/p" });
    expect(frames).toHaveLength(1);
    frames.shift()?.();
    push({ type: "completed", summary });
    frames.shift()?.();
    expect(deliveries).toEqual([3000, 1]);
  });
});

describe("spacedFrames", () => {
  it("runs the first callback at the next frame and later ones no sooner than the interval after it", () => {
    vi.useFakeTimers();
    try {
      const frames: (() => void)[] = [];
      const ran: number[] = [];
      const schedule = spacedFrames(100, (run) => frames.push(run));
      schedule(() => ran.push(1));
      expect(frames).toHaveLength(1);
      frames.shift()?.();
      schedule(() => ran.push(2));
      expect(frames).toHaveLength(0);
      vi.advanceTimersByTime(99);
      expect(frames).toHaveLength(0);
      vi.advanceTimersByTime(1);
      frames.shift()?.();
      expect(ran).toEqual([1, 2]);
    } finally {
      vi.useRealTimers();
    }
  });
});
