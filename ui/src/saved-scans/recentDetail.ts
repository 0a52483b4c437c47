import type { SavedScan } from "../client/types";
import { formatAge } from "../format/age";
import { formatBytes } from "../format/format";
import { rootUnreadableBySummary } from "../workspace/flows/unreadableRoot";

// What a recent folder's newest saved scan says under it: when it was scanned and its size then,
// "3 days ago · 120 GB". A folder that could not be read has no size to tell.
export function recentDetail(saved: SavedScan, now: number = Date.now()): string {
  const size = rootUnreadableBySummary(saved.summary) ? "could not be read" : formatBytes(saved.summary.totalLogicalBytes);
  return `${formatAge(saved.savedAt, now)} · ${size}`;
}
