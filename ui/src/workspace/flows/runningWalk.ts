import type { BackendClient } from "../../client/client";
import type { ScanEvent } from "../../client/types";
import { createEventBatcher, type FrameScheduler } from "../../scan-state/eventBatcher";
import type { WorkspaceStore } from "../store";

export const STATUS_POLL_MS = 1000;
// A running scan's view is redrawn at most this often: five times a second shows the count and
// path moving, and each redraw costs both the page and the window a repaint (measured: going from
// ten to five redraws a second took about a quarter of the CPU both spend per million events).
export const PROGRESS_REDRAW_MS = 200;

// The walk the running view shows, a scan's or a folder refresh's: its events reach the state at
// most once a frame, Cancel may be pressed before its id has arrived, and its status is asked
// about while it runs.
export class RunningWalk {
  private cancelRequested = false;
  private pollTimer: ReturnType<typeof setTimeout> | null = null;
  // Asked before a cancel that would leave partial sizes where complete ones were; null when
  // a cancel loses nothing complete.
  private cancelQuestion: string | null = null;

  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
    private readonly scheduleFrame: FrameScheduler,
    private readonly statusPollMs: number,
    private readonly confirm: (question: string) => boolean,
  ) {}

  // A new walk takes the running view: no cancel is pending, the previous walk is not watched.
  // `cancelQuestion` is asked before this walk is cancelled.
  begin(cancelQuestion: string | null = null): void {
    this.cancelRequested = false;
    this.cancelQuestion = cancelQuestion;
    this.stopWatching();
  }

  // The handler of a walk's event channel: the events are handed on together once per frame.
  eventHandler(deliver: (events: ScanEvent[]) => void): (event: ScanEvent) => void {
    return createEventBatcher(deliver, this.scheduleFrame);
  }

  // The walk's id is in the state: a cancel asked for before it is sent now, and the walk's
  // status is watched from here on; `onFailed` gets the message of a walk the backend reports failed.
  async started(epoch: number, scanId: string, onFailed: (message: string) => void): Promise<void> {
    if (this.cancelRequested) await this.cancel();
    this.schedulePoll(epoch, scanId, onFailed);
  }

  // The user's Cancel: asked first when it would put partial sizes in the place of complete ones.
  async cancelAsked(): Promise<void> {
    if (this.store.getState().scan.status !== "running") return;
    if (this.cancelQuestion !== null && !this.confirm(this.cancelQuestion)) return;
    await this.cancel();
  }

  async cancel(): Promise<void> {
    const { scanId, scan } = this.store.getState();
    if (scanId === null) {
      // The scan's id has not arrived yet: cancel it as soon as it does.
      if (scan.status === "running") this.cancelRequested = true;
      return;
    }
    try {
      await this.client.cancelScan(scanId);
    } catch (failure) {
      this.store.showError(failure);
    }
  }

  stopWatching(): void {
    if (this.pollTimer !== null) clearTimeout(this.pollTimer);
    this.pollTimer = null;
  }

  // A scan whose walk cannot begin sends no event at all; only its status tells. Asking about
  // once a second while the scan runs lets the page leave the running view.
  private schedulePoll(epoch: number, scanId: string, onFailed: (message: string) => void): void {
    this.stopWatching();
    this.pollTimer = setTimeout(() => void this.poll(epoch, scanId, onFailed), this.statusPollMs);
  }

  // Stops once the tree on screen is another or the walk has ended.
  private async poll(epoch: number, scanId: string, onFailed: (message: string) => void): Promise<void> {
    this.pollTimer = null;
    const stillRunning = () => this.store.isCurrent(epoch) && this.store.getState().scan.status === "running";
    if (!stillRunning()) return;
    try {
      const status = await this.client.getScanSummary(scanId);
      if (!stillRunning()) return;
      if (status.status === "failed") {
        onFailed(status.errorMessage?.trim() ? status.errorMessage : "The scan failed");
        return;
      }
    } catch {
      // The status is only a watchdog; the scan's own events stay authoritative.
    }
    if (stillRunning()) this.schedulePoll(epoch, scanId, onFailed);
  }
}
