import type { ScanOptions } from "../client/types";

// The walk's choices the user can change, as the settings file stores them under "scanOptions".
export interface ScanChoices {
  stayOnFilesystem: boolean;
  countLinksOnce: boolean;
  includeHidden: boolean;
  followSymlinks: boolean;
  enterNetworkFilesystems: boolean;
}

export type ScanChoice = keyof ScanChoices;

export const DEFAULT_SCAN_CHOICES: ScanChoices = Object.freeze({
  stayOnFilesystem: true,
  countLinksOnce: true,
  includeHidden: true,
  followSymlinks: false,
  enterNetworkFilesystems: false,
});

// The choices in the order the options panel lists them, with their labels and what each does.
export const SCAN_CHOICES: readonly { key: ScanChoice; label: string; hint: string }[] = [
  { key: "stayOnFilesystem", label: "Stay on one file system", hint: "Folders where another file system is mounted are listed but not entered" },
  { key: "countLinksOnce", label: "Count hard links once", hint: "A file with several names counts at the first one found" },
  { key: "includeHidden", label: "Include hidden files", hint: "Entries whose names begin with a dot" },
  { key: "followSymlinks", label: "Follow symbolic links", hint: "Walk into the folders that links point to" },
  { key: "enterNetworkFilesystems", label: "Enter network file systems", hint: "NFS, SMB, 9P and FUSE mounts; they can be slow or hang" },
];

// The backend's limit on the exclusions' count, shown beside the list; the backend checks it.
export const MAX_EXCLUSIONS = 1000;

// Whatever was stored becomes a whole record: a missing or damaged choice takes its default.
export function normalizeScanChoices(value: unknown): ScanChoices {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return { ...DEFAULT_SCAN_CHOICES };
  const record = value as Record<string, unknown>;
  const choices = { ...DEFAULT_SCAN_CHOICES };
  for (const key of Object.keys(DEFAULT_SCAN_CHOICES) as ScanChoice[]) {
    const stored = record[key];
    if (typeof stored === "boolean") choices[key] = stored;
  }
  return choices;
}

// The stored list keeps its order; what is not a non-empty string, and repeats, are dropped.
// A list that is no list at all is read as none.
export function normalizeExclusions(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const kept: string[] = [];
  for (const entry of value) {
    if (typeof entry === "string" && entry !== "" && !kept.includes(entry)) kept.push(entry);
  }
  return kept;
}

// The options a walk of this computer is started with.
export function scanOptionsFor(choices: ScanChoices, exclusions: readonly string[]): ScanOptions {
  return {
    includeHidden: choices.includeHidden,
    stayOnFilesystem: choices.stayOnFilesystem,
    followSymlinks: choices.followSymlinks,
    computeAllocated: true,
    countLinksOnce: choices.countLinksOnce,
    enterNetworkFilesystems: choices.enterNetworkFilesystems,
    exclusions: [...exclusions],
  };
}
