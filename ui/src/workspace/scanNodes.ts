import type { NodeInfo, ScanNode } from "../client/types";
import type { WorkspaceState } from "./state";

// The records of one answer, each marked with the scan that answered it.
export function fromScan(scanId: string, nodes: readonly NodeInfo[]): ScanNode[] {
  return nodes.map((node) => ({ ...node, scanId }));
}

// The scan the map draws: that of its folder's records, or the shown scan for its root. Right
// after a refresh the map's folder is still the refreshed scan's until it is found again by path.
export function mapScanId(state: WorkspaceState): string | null {
  return state.mapPath[state.mapPath.length - 1]?.scanId ?? state.shownScanId;
}

// Every scan something on screen comes from or acts on: the scan being walked or loaded, the
// shown tree, and each row, largest item, search result and map folder. A scan in this set must
// not be released: an action on one of its items would find no scan, or, had its id been read
// against another tree, another item.
export function scansOnScreen(state: WorkspaceState): Set<string> {
  const scans = new Set<string>();
  const add = (scanId: string | null) => {
    if (scanId !== null) scans.add(scanId);
  };
  add(state.scanId);
  add(state.shownScanId);
  add(mapScanId(state));
  if (state.find.items.length > 0) add(state.find.answeredScanId);
  const lists: (readonly ScanNode[])[] = [...state.children.values(), state.largestFiles, state.largestFolders, state.find.items, state.mapPath];
  for (const list of lists) for (const node of list) scans.add(node.scanId);
  return scans;
}
