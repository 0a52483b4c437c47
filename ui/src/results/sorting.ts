import type { SortKey, SortSpec } from "../client/types";

// A first click on a column sorts it descending, the next ascending, and so on.
export function nextSort(current: SortSpec, key: SortKey): SortSpec {
  const direction = current.by === key && current.direction === "desc" ? "asc" : "desc";
  return { by: key, direction };
}
