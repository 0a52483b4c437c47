import type { FindAnswer } from "../client/types";

export const FIND_DELAY_MS = 150;

// What one search is: a text over a scan.
export interface FindKey {
  scanId: string;
  query: string;
}

function sameKey(a: FindKey | null, b: FindKey | null): boolean {
  if (a === null || b === null) return a === b;
  return a.scanId === b.scanId && a.query === b.query;
}

// Asks for the search that is wanted now, once the text has rested for `delayMs`: every key
// restarts the wait. An answer is delivered only while its text and scan are still the ones
// wanted; an answer for an older text or scan is dropped.
export class Finder {
  private wanted: FindKey | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly ask: (key: FindKey) => Promise<FindAnswer>,
    private readonly onAnswer: (key: FindKey, answer: FindAnswer) => void,
    private readonly onFailure: (key: FindKey, failure: unknown) => void,
    private readonly delayMs = FIND_DELAY_MS,
  ) {}

  want(key: FindKey | null): void {
    if (sameKey(key, this.wanted)) return;
    this.wanted = key;
    this.clearTimer();
    if (key !== null) this.timer = setTimeout(() => this.fire(key), this.delayMs);
  }

  stop(): void {
    this.want(null);
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private fire(key: FindKey): void {
    this.timer = null;
    this.ask(key).then(
      (answer) => {
        if (sameKey(key, this.wanted)) this.onAnswer(key, answer);
      },
      (failure: unknown) => {
        if (sameKey(key, this.wanted)) this.onFailure(key, failure);
      },
    );
  }
}
