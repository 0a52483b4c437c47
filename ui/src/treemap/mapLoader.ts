import type { SizeMeasure, TreemapAnswer } from "../client/types";

export const SETTLE_MS = 150;
// While a walk runs, a newer snapshot of the map on screen is asked for only once this many times
// the last map's answer time has passed since it was asked: a map of a large tree takes a tenth
// of a second or more of a core the walk would use, so a slow map is redrawn less often.
export const SNAPSHOT_COST_FACTOR = 20;

// What one map shows: a scan's folder at a size in device pixels, by a measure; while the scan's
// walk runs, as of one of its snapshots (`round`, counting them; absent or -1 for the finished tree).
export interface MapKey {
  scanId: string;
  nodeId: number | null;
  width: number;
  height: number;
  measure: SizeMeasure;
  round?: number;
}

// The same folder at the same size and measure, whichever snapshot.
function sameView(a: MapKey, b: MapKey): boolean {
  return a.scanId === b.scanId && a.nodeId === b.nodeId && a.width === b.width && a.height === b.height && a.measure === b.measure;
}

export function sameKey(a: MapKey | null, b: MapKey | null): boolean {
  if (a === null || b === null) return a === b;
  return sameView(a, b) && (a.round ?? -1) === (b.round ?? -1);
}

// Asks for the map that is wanted now, with at most one request in flight: a change of size
// waits until the size has settled, and an answer that no longer matches what is wanted is
// dropped and the wanted map asked for instead. An answer of an older snapshot of the view
// wanted is still shown (it is newer than what is on screen) while the newer one is asked for,
// so a map slower to answer than snapshots come is redrawn as often as it answers. A newer
// snapshot of the view on screen waits its turn (SNAPSHOT_COST_FACTOR); anything else is asked at once.
export class MapLoader<A = TreemapAnswer> {
  private wanted: MapKey | null = null;
  private inFlight = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private last = { askedAt: -Infinity, took: 0 };

  constructor(
    private readonly fetch: (key: MapKey) => Promise<A>,
    private readonly onAnswer: (key: MapKey, answer: A) => void,
    private readonly onFailure: (key: MapKey, failure: unknown) => void,
    private readonly settleMs = SETTLE_MS,
    private readonly now: () => number = () => Date.now(),
  ) {}

  want(key: MapKey | null): void {
    if (sameKey(key, this.wanted)) return;
    const previous = this.wanted;
    const resized = key !== null && previous !== null && (key.width !== previous.width || key.height !== previous.height);
    this.wanted = key;
    this.clearTimer();
    if (key === null) return;
    this.timer = setTimeout(() => this.fire(), resized ? this.settleMs : this.snapshotWait(previous, key));
  }

  // How long a newer snapshot of the same view waits: until the cost factor's share of the time
  // since the last map was asked has passed.
  private snapshotWait(previous: MapKey | null, key: MapKey): number {
    const newerSnapshot = previous !== null && sameView(previous, key) && (key.round ?? -1) >= 0;
    if (!newerSnapshot) return 0;
    return Math.max(0, this.last.askedAt + SNAPSHOT_COST_FACTOR * this.last.took - this.now());
  }

  stop(): void {
    this.wanted = null;
    this.clearTimer();
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private fire(): void {
    this.timer = null;
    const key = this.wanted;
    if (key === null || this.inFlight) return;
    this.inFlight = true;
    const askedAt = this.now();
    this.fetch(key).then(
      (answer) => this.settle(key, askedAt, () => this.onAnswer(key, answer)),
      (failure) => this.settle(key, askedAt, () => this.onFailure(key, failure)),
    );
  }

  private settle(key: MapKey, askedAt: number, deliver: () => void): void {
    this.inFlight = false;
    this.last = { askedAt, took: this.now() - askedAt };
    const wanted = this.wanted;
    if (sameKey(key, wanted)) {
      deliver();
      return;
    }
    if (wanted !== null && sameView(key, wanted)) deliver();
    if (wanted !== null && this.timer === null) this.timer = setTimeout(() => this.fire(), this.snapshotWait(key, wanted));
  }
}
