import { describe, expect, it, vi } from "vitest";
import type { ScanEvent } from "../client/types";
import { error, foldCases, foldOneByOne, generatedEvents, progress, seededRandom, summary } from "../testing/scanEvents";
import { createEventBatcher, EventQueue, spacedFrames } from "./eventBatcher";
import { foldEvents, INITIAL_SCAN_STATE, type ScanState } from "./scanReducer";

const running: ScanState = {
  ...INITIAL_SCAN_STATE,
  status: "running",
  root: "/r",
  entriesScanned: 5,
  bytesScanned: 50,
  currentPath: "/r/x",
  errorCount: 1,
};

describe("foldEvents, one event", () => {
  it.each<[string, ScanEvent, Partial<ScanState>]>([
    ["started resets everything", { type: "started", root: "/canon" }, { ...INITIAL_SCAN_STATE, status: "running", root: "/canon" }],
    [
      "progress takes the counters and path",
      { type: "progress", entriesScanned: 9, bytesScanned: 90, currentPath: "/r/y" },
      { status: "running", entriesScanned: 9, bytesScanned: 90, currentPath: "/r/y" },
    ],
    ["error counts one more", { type: "error", path: "/r/z", message: "gone" }, { errorCount: 2 }],
    ["completed keeps counters", { type: "completed", summary }, { status: "complete", summary, currentPath: null, entriesScanned: 5 }],
    ["cancelled keeps errors", { type: "cancelled", summary }, { status: "cancelled", summary, currentPath: null, errorCount: 1 }],
  ])("%s", (_label, event, expected) => {
    expect(foldEvents(running, [event])).toMatchObject(expected);
  });

  it("ignores an unknown event", () => {
    expect(foldEvents(running, [{ type: "paused" } as unknown as ScanEvent])).toEqual(running);
  });
});

describe("foldEvents", () => {
  it("gives the same state as folding event by event", () => {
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
      expect(folded).toEqual(foldOneByOne(running, events));
    }
    expect(running.errorCount).toBe(1);
  });
});

describe("a walk's errors", () => {
  it("are counted, not kept: the state stays the same size however many come", () => {
    const many: ScanEvent[] = Array.from({ length: 5000 }, (_, i) => ({ type: "error", path: `/r/e${i}`, message: "denied" }));
    const state = foldEvents(running, many);
    expect(state.errorCount).toBe(5001);
    expect(JSON.stringify(state).length).toBe(JSON.stringify({ ...running, errorCount: 5001 }).length);
  });
});

describe("EventQueue", () => {
  // Folding what the queue hands on, frame by frame, must give the state that folding every
  // event one by one gives.
  function foldThroughQueue(start: ScanState, events: readonly ScanEvent[], cuts: ReadonlySet<number>): ScanState {
    const queue = new EventQueue();
    let state = start;
    events.forEach((event, i) => {
      if (cuts.has(i)) state = foldEvents(state, queue.take());
      queue.push(event);
    });
    return foldEvents(state, queue.take());
  }

  it.each<[string, ScanEvent[]]>(foldCases)("folds %s like one by one", (_label, events) => {
    for (let cut = 0; cut <= events.length; cut++) {
      expect(foldThroughQueue(running, events, new Set([cut]))).toEqual(foldOneByOne(running, events));
    }
  });

  it("folds generated streams with frames at random places like one by one", () => {
    const random = seededRandom(12345);
    for (let stream = 0; stream < 200; stream++) {
      const events = generatedEvents(random);
      const cuts = new Set(Array.from({ length: random(5) }, () => random(events.length)));
      expect(foldThroughQueue(running, events, cuts)).toEqual(foldOneByOne(running, events));
    }
  });

  it("keeps one progress event per run and every error in order", () => {
    const queue = new EventQueue();
    for (let n = 1; n <= 10_000; n++) {
      queue.push(progress(n));
      if (n % 2500 === 0) queue.push(error(n));
    }
    expect(queue.take()).toEqual([progress(10_000), error(2500), error(5000), error(7500), error(10_000)]);
    expect(queue.length).toBe(0);
  });
});

describe("createEventBatcher", () => {
  it("hands on everything that arrived before the frame in one delivery", () => {
    const frames: (() => void)[] = [];
    const deliveries: ScanEvent[][] = [];
    const push = createEventBatcher((events) => deliveries.push(events), (run) => frames.push(run));
    for (let i = 0; i < 3000; i++) {
      push({ type: "progress", entriesScanned: i, bytesScanned: i, currentPath: "/p" });
      if (i === 1000) push({ type: "error", path: "/p/x", message: "denied" });
    }
    expect(frames).toHaveLength(1);
    frames.shift()?.();
    push({ type: "completed", summary });
    frames.shift()?.();
    expect(deliveries).toEqual([
      [
        { type: "progress", entriesScanned: 2999, bytesScanned: 2999, currentPath: "/p" },
        { type: "error", path: "/p/x", message: "denied" },
      ],
      [{ type: "completed", summary }],
    ]);
  });
});

describe("createEventBatcher's last event", () => {
  it("asks for the next frame at once and hands on nothing twice", () => {
    const frames: { run: () => void; urgent: boolean }[] = [];
    const deliveries: ScanEvent[][] = [];
    const push = createEventBatcher((events) => deliveries.push(events), (run, urgent = false) => frames.push({ run, urgent }));
    push({ type: "progress", entriesScanned: 1, bytesScanned: 1, currentPath: "/p" });
    push({ type: "completed", summary });
    expect(frames.map((f) => f.urgent)).toEqual([false, true]);
    frames[1]!.run();
    frames[0]!.run();
    expect(deliveries).toEqual([[{ type: "progress", entriesScanned: 1, bytesScanned: 1, currentPath: "/p" }, { type: "completed", summary }]]);
  });
});

describe("spacedFrames", () => {
  it("runs an urgent callback at the next frame even within the interval", () => {
    const frames: (() => void)[] = [];
    const ran: number[] = [];
    const schedule = spacedFrames(100, (run) => frames.push(run));
    schedule(() => ran.push(1));
    frames.shift()?.();
    schedule(() => ran.push(2), true);
    expect(frames).toHaveLength(1);
    frames.shift()?.();
    expect(ran).toEqual([1, 2]);
  });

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
