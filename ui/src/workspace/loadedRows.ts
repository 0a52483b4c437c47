import type { ScanNode } from "../client/types";
import { ROOT_NODE_ID, type WorkspaceState } from "./state";

// Questions about the rows the table has loaded: every loaded folder's children, whether that
// folder is open or not.

// A node of the table's loaded rows.
export function loadedNode(state: WorkspaceState, nodeId: number | null): ScanNode | null {
  if (nodeId === null) return null;
  for (const rows of state.children.values()) {
    const found = rows.find((row) => row.id === nodeId);
    if (found) return found;
  }
  return null;
}

export function loadedByPath(state: WorkspaceState, path: string): ScanNode | null {
  for (const rows of state.children.values()) {
    const found = rows.find((row) => row.path === path);
    if (found) return found;
  }
  return null;
}

// The paths of the open folders (the scan root, which has no row, aside).
export function openFolderPaths(state: WorkspaceState): string[] {
  const paths: string[] = [];
  for (const rows of state.children.values()) for (const row of rows) if (state.expanded.has(row.id)) paths.push(row.path);
  return paths;
}

// Each loaded folder's id by its path.
export function loadedFolderIds(state: WorkspaceState): Map<string, number> {
  const folderIds = new Map<string, number>();
  for (const rows of state.children.values()) for (const row of rows) if (row.kind === "directory") folderIds.set(row.path, row.id);
  return folderIds;
}

// The folders whose rows the table shows: the root, then every open folder under an open folder,
// each with its children loaded.
export function shownFolderIds(state: WorkspaceState): number[] {
  const shown = [ROOT_NODE_ID];
  for (let at = 0; at < shown.length; at++) {
    for (const row of state.children.get(shown[at] ?? ROOT_NODE_ID) ?? []) {
      if (state.expanded.has(row.id) && state.children.has(row.id)) shown.push(row.id);
    }
  }
  return shown;
}
