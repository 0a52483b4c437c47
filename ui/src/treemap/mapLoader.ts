import type { SizeMeasure, TreemapAnswer } from "../client/types";

export const SETTLE_MS = 150;

// What one map shows: a scan's folder at a size in device pixels, by a measure.
export interface MapKey {
  scanId: string;
  nodeId: number | null;
  width: number;
  height: number;
  measure: SizeMeasure;
}

export function sameKey(a: MapKey | null, b: MapKey | null): boolean {
  if (a === null || b === null) return a === b;
  return a.scanId === b.scanId && a.nodeId === b.nodeId && a.width === b.width && a.height === b.height && a.measure === b.measure;
}

// Asks for the map that is wanted now, with at most one request in flight: a change of size
// waits until the size has settled, and an answer that no longer matches what is wanted is
// dropped and the wanted map asked for instead.
export class MapLoader {
  private wanted: MapKey | null = null;
  private inFlight = false;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly fetch: (key: MapKey) => Promise<TreemapAnswer>,
    private readonly onAnswer: (key: MapKey, answer: TreemapAnswer) => void,
    private readonly onFailure: (key: MapKey, failure: unknown) => void,
    private readonly settleMs = SETTLE_MS,
  ) {}

  want(key: MapKey | null): void {
    if (sameKey(key, this.wanted)) return;
    const resized = key !== null && this.wanted !== null && (key.width !== this.wanted.width || key.height !== this.wanted.height);
    this.wanted = key;
    this.clearTimer();
    if (key === null) return;
    this.timer = setTimeout(() => this.fire(), resized ? this.settleMs : 0);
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
    this.fetch(key).then(
      (answer) => this.settle(key, () => this.onAnswer(key, answer)),
      (failure) => this.settle(key, () => this.onFailure(key, failure)),
    );
  }

  private settle(key: MapKey, deliver: () => void): void {
    this.inFlight = false;
    if (sameKey(key, this.wanted)) deliver();
    else if (this.wanted !== null && this.timer === null) this.fire();
  }
}
