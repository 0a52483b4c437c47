import type { ScanEvent } from "../client/types";

export type FrameScheduler = (callback: () => void) => void;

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

// The message handler of a scan's channel. Messages arrive one by one, thousands per turn; they
// are queued and handed on together once per frame, so the screen is updated at most once per
// frame however fast the backend sends.
export function createEventBatcher(
  deliver: (events: ScanEvent[]) => void,
  schedule: FrameScheduler = nextFrame,
): (event: ScanEvent) => void {
  let queue: ScanEvent[] = [];
  const flush = () => {
    const events = queue;
    queue = [];
    deliver(events);
  };
  return (event) => {
    if (queue.length === 0) schedule(flush);
    queue.push(event);
  };
}
