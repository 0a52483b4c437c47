import type { Settings } from "../client/types";

export const DEFAULT_SETTINGS: Settings = Object.freeze({ recentRoots: [], favoriteRoots: [] }) as Settings;

export const MAX_RECENT_ROOTS = 12;
export const MAX_FAVORITE_ROOTS = 24;

// Walks the list from its end, so the result runs in reverse order: a newest-first list is
// stored oldest-first and read back newest-first. Stored files rely on this flip.
export function normalizeRoots(list: readonly string[], max = MAX_RECENT_ROOTS): string[] {
  const taken: string[] = [];
  const seen = new Set<string>();
  for (let i = list.length - 1; i >= 0 && taken.length < max; i--) {
    const root = (list[i] ?? "").trim();
    if (root === "" || seen.has(root)) continue;
    seen.add(root);
    taken.push(root);
  }
  return taken;
}

function rootList(value: unknown, key: string): string[] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value) || value.some((entry) => typeof entry !== "string")) {
    throw new Error(`stored settings: ${key} is not a list of strings`);
  }
  return value as string[];
}

// Builds a fresh record from whatever was stored; keys other than the two lists are dropped.
// A stored value that is not a record (a number, a text, a list, null) has no lists to read:
// it gives empty ones. Only a list that is not a list of strings fails.
export function normalizeSettings(value: unknown): Settings {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return { recentRoots: [], favoriteRoots: [] };
  const record = value as Record<string, unknown>;
  return {
    recentRoots: normalizeRoots(rootList(record.recentRoots, "recentRoots"), MAX_RECENT_ROOTS),
    favoriteRoots: normalizeRoots(rootList(record.favoriteRoots, "favoriteRoots"), MAX_FAVORITE_ROOTS).reverse(),
  };
}

export function pushRecentRoot(recentRoots: readonly string[], root: string, max = MAX_RECENT_ROOTS): string[] {
  const trimmed = root.trim();
  if (trimmed === "") return recentRoots.slice(0, max);
  return [trimmed, ...recentRoots.filter((entry) => entry !== trimmed)].slice(0, max);
}

// No cap here: the cap applies when the settings are next saved or loaded.
export function toggleFavoriteRoot(favoriteRoots: readonly string[], root: string): string[] {
  const trimmed = root.trim();
  if (trimmed === "") return [...favoriteRoots];
  if (favoriteRoots.includes(trimmed)) return favoriteRoots.filter((entry) => entry !== trimmed);
  return [...favoriteRoots, trimmed];
}
