import type { ScanSummary } from "../client/types";
import { formatCount } from "./format";

function counted(count: number, one: string, many: string): string {
  return `${formatCount(count)} ${count === 1 ? one : many}`;
}

// What a finished scan left out of its totals, in one short line ("3 other file systems and
// 2 excluded items not counted · 12 hard links counted once"); null when nothing was, or when
// the summary does not say (a scan file of another tool).
export function leftOutText(summary: ScanSummary | null): string | null {
  if (summary === null) return null;
  const filesystems = summary.otherFilesystems ?? 0;
  const excluded = summary.excludedEntries ?? 0;
  const links = summary.uncountedLinks ?? 0;
  const skipped = [
    filesystems > 0 ? counted(filesystems, "other file system", "other file systems") : null,
    excluded > 0 ? counted(excluded, "excluded item", "excluded items") : null,
  ].filter((part) => part !== null);
  const parts = [
    skipped.length > 0 ? `${skipped.join(" and ")} not counted` : null,
    links > 0 ? `${counted(links, "hard link", "hard links")} counted once` : null,
  ].filter((part) => part !== null);
  return parts.length === 0 ? null : parts.join(" · ");
}
