import type { NodeInfo } from "../client/types";

export interface FlatRow {
  row: NodeInfo;
  depth: number;
}

// Depth-first pre-order of every loaded child below the open folders.
export function flattenRows(
  startId: number,
  children: ReadonlyMap<number, readonly NodeInfo[]>,
  expanded: ReadonlySet<number>,
): FlatRow[] {
  const rows: FlatRow[] = [];
  if (!expanded.has(startId)) return rows;
  const visit = (nodeId: number, depth: number) => {
    for (const child of children.get(nodeId) ?? []) {
      rows.push({ row: child, depth });
      if (child.childCount > 0 && expanded.has(child.id)) visit(child.id, depth + 1);
    }
  };
  visit(startId, 0);
  return rows;
}

export function canOpen(node: NodeInfo): boolean {
  return node.kind === "directory" && node.childCount > 0;
}
