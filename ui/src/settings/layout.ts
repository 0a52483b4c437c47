import type { LayoutSettings } from "../client/types";

export const DEFAULT_LAYOUT: LayoutSettings = Object.freeze({ mapShown: true, mapShare: 0.4 });
export const MIN_MAP_SHARE = 0.15;
export const MAX_MAP_SHARE = 0.85;

export function clampShare(share: number): number {
  if (!Number.isFinite(share)) return DEFAULT_LAYOUT.mapShare;
  return Math.min(MAX_MAP_SHARE, Math.max(MIN_MAP_SHARE, share));
}

// Whatever was stored becomes a whole record: missing or damaged fields take their defaults, so a
// file written by another version never keeps the page from starting.
export function normalizeLayout(value: unknown): LayoutSettings {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return { ...DEFAULT_LAYOUT };
  const record = value as Record<string, unknown>;
  return {
    mapShown: typeof record.mapShown === "boolean" ? record.mapShown : DEFAULT_LAYOUT.mapShown,
    mapShare: typeof record.mapShare === "number" ? clampShare(record.mapShare) : DEFAULT_LAYOUT.mapShare,
  };
}
