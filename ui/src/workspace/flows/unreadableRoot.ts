import type { BackendClient } from "../../client/client";
import type { ScanSummary } from "../../client/types";
import { shownErrorText } from "../../format/format";

// How many of a scan's errors are looked through for its root's own.
const ERRORS_LOOKED_AT = 10;

// What a scan whose root could not be read sums up to: the root alone, nothing in it, and an error.
// A saved scan says no more than its summary, so this is how its listing knows it.
export function rootUnreadableBySummary(summary: ScanSummary): boolean {
  return summary.errorCount > 0 && summary.fileCount === 0 && summary.directoryCount <= 1 && (summary.symlinkCount ?? 0) === 0 && summary.totalLogicalBytes === 0;
}

// Why the scan's root itself could not be read, or null when it could: the walk found nothing in
// the root and one of its errors is the root's own (a walk's or one a scan file recorded).
export async function unreadableRootReason(client: BackendClient, scanId: string, summary: ScanSummary | null, rootEntries: number): Promise<string | null> {
  if (summary === null || summary.errorCount === 0 || rootEntries > 0) return null;
  const errors = await client.getErrors(scanId, 0, ERRORS_LOOKED_AT);
  const own = errors.items.find((error) => error.path === summary.root);
  return own === undefined ? null : shownErrorText(own.message);
}

// The banner's line for it.
export function unreadableRootText(root: string, reason: string): string {
  return `Could not read ${root}: ${reason}. Nothing in it is counted.`;
}

// What the empty table and map say in its place.
export function unreadableRootEmptyText(reason: string): string {
  return `This folder could not be read: ${reason}`;
}
