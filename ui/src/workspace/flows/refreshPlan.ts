import type { ScanNode } from "../../client/types";
import { commonFolder, isWithin, parentFolder } from "../../paths/paths";

// At most this many folders are walked one after another after a change; more walk the lowest
// folder that holds them all, once.
export const MAX_CHAINED_REFRESHES = 4;

// The folders that held the items at `paths`: each once, and none that lies within another of them.
export function holdingFolders(paths: readonly string[]): string[] {
  const parents = [...new Set(paths.map(parentFolder))].sort((a, b) => a.length - b.length);
  const kept: string[] = [];
  for (const folder of parents) if (!kept.some((outer) => isWithin(folder, outer))) kept.push(folder);
  return kept;
}

// How many entries a walk of the folder meets, from its record's counts; null when unknown.
export function entriesBelow(node: Pick<ScanNode, "fileCount" | "directoryCount" | "symlinkCount">): number | null {
  if (node.fileCount === undefined || node.directoryCount === undefined) return null;
  return node.fileCount + node.directoryCount + (node.symlinkCount ?? 0);
}

// Which folders to walk again so that the totals of every folder in `folders` are right: one walk
// of the lowest folder holding them all, or a walk of each when together they hold less than half
// of what that folder does (a few small folders far apart in a large tree). A folder whose size is
// unknown makes it the one walk.
export function planRefresh(folders: readonly string[], entriesOf: (folder: string) => number | null): string[] {
  if (folders.length <= 1) return [...folders];
  const common = folders.reduce((shared, folder) => commonFolder(shared, folder));
  if (folders.length > MAX_CHAINED_REFRESHES) return [common];
  const whole = entriesOf(common);
  const parts = folders.map(entriesOf);
  if (whole === null || parts.some((entries) => entries === null)) return [common];
  const sum = parts.reduce<number>((total, entries) => total + (entries ?? 0), 0);
  return sum * 2 < whole ? [...folders] : [common];
}
