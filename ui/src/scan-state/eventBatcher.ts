import type { ScanEvent } from "../client/types";

// Runs the callback at a coming frame; `urgent` asks for the very next one, without any spacing.
export type FrameScheduler = (callback: () => void, urgent?: boolean) => void;

// Runs the callback at the next animation frame, or after a short delay when frames are not
// being drawn (a hidden window gets no frames, and the scan must still finish there).
export const nextFrame: FrameScheduler = (callback) => {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    callback();
  };
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(run);
  setTimeout(run, 500);
};

// Like nextFrame, but never runs two callbacks closer together than `intervalMs`: each redraw of
// a running scan costs layout and painting, and a few redraws per second show its progress well.
export function spacedFrames(intervalMs: number, frame: FrameScheduler = nextFrame): FrameScheduler {
  let last = -Infinity;
  return (callback, urgent = false) => {
    const run = () =>
      frame(() => {
        last = performance.now();
        callback();
      });
    const wait = last + intervalMs - performance.now();
    if (wait > 0 && !urgent) setTimeout(run, wait);
    else run();
  };
}

// The scan's events waiting for the next frame, kept short: a progress event takes the place of
// the queued progress event before it unless a started, completed, cancelled or unknown event
// came between them. A progress event sets every field it touches, and error events touch none
// of those, so the state folded from the queue is the one that folding every event gives, while
// a million progress events leave a handful of queued objects instead of a million.
export class EventQueue {
  private events: ScanEvent[] = [];
  private lastProgress = -1;

  get length(): number {
    return this.events.length;
  }

  push(event: ScanEvent): void {
    if (event.type === "progress" && this.lastProgress >= 0) {
      this.events[this.lastProgress] = event;
      return;
    }
    if (event.type === "progress") this.lastProgress = this.events.length;
    else if (event.type !== "error") this.lastProgress = -1;
    this.events.push(event);
  }

  take(): ScanEvent[] {
    const events = this.events;
    this.events = [];
    this.lastProgress = -1;
    return events;
  }
}

// The message handler of a scan's channel. Messages arrive one by one, thousands per turn; they
// are queued and handed on together once per frame, so the screen is updated at most once per
// frame however fast the backend sends. The scan's last event (completed or cancelled) goes at
// the next frame without waiting out the spacing: the results are what the user waits for.
export function createEventBatcher(
  deliver: (events: ScanEvent[]) => void,
  schedule: FrameScheduler = nextFrame,
): (event: ScanEvent) => void {
  const queue = new EventQueue();
  // An urgent flush may leave the spaced one that was waiting with nothing to hand on.
  const flush = () => {
    if (queue.length > 0) deliver(queue.take());
  };
  return (event) => {
    const waiting = queue.length > 0;
    queue.push(event);
    if (event.type === "completed" || event.type === "cancelled") schedule(flush, true);
    else if (!waiting) schedule(flush);
  };
}
