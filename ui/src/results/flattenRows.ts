import type { NodeInfo } from "../client/types";

// A row of the table: a node (of the type the caller keeps, the shown scan's nodes on screen).
export interface FlatRow<N extends NodeInfo = NodeInfo> {
  row: N;
  depth: number;
}

// The row that ends a folder whose children are not all loaded: it fetches the next page.
export interface MoreRow {
  moreOf: number;
  depth: number;
  shown: number;
  total: number;
}

export type TableRow<N extends NodeInfo = NodeInfo> = FlatRow<N> | MoreRow;

export function isMoreRow<N extends NodeInfo>(row: TableRow<N>): row is MoreRow {
  return "moreOf" in row;
}

// Depth-first pre-order of every loaded child below the open folders; a folder with more
// children than are loaded ends with a MoreRow at its children's depth.
export function flattenRows<N extends NodeInfo>(
  startId: number,
  children: ReadonlyMap<number, readonly N[]>,
  expanded: ReadonlySet<number>,
  totals: ReadonlyMap<number, number> = new Map(),
): TableRow<N>[] {
  const rows: TableRow<N>[] = [];
  if (!expanded.has(startId)) return rows;
  const visit = (nodeId: number, depth: number) => {
    const loaded = children.get(nodeId);
    if (!loaded) return;
    for (const child of loaded) {
      rows.push({ row: child, depth });
      if (child.childCount > 0 && expanded.has(child.id)) visit(child.id, depth + 1);
    }
    const total = totals.get(nodeId) ?? 0;
    if (total > loaded.length) rows.push({ moreOf: nodeId, depth, shown: loaded.length, total });
  };
  visit(startId, 0);
  return rows;
}

export function canOpen(node: NodeInfo): boolean {
  return node.kind === "directory" && node.childCount > 0;
}
