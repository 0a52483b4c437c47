import { memo, useMemo, useRef, type ReactNode } from "react";
import type { NodeInfo, SortSpec } from "../client/types";
import type { ScanState } from "../scan-state/scanReducer";
import { ROOT_NODE_ID } from "../workspace/state";
import type { Workspace } from "../workspace/workspace";
import { flattenRows } from "./flattenRows";
import { ProgressView } from "./ProgressView";
import { TableHeader } from "./TableHeader";
import { VirtualTable } from "./VirtualTable";

interface ResultsTableProps {
  scan: ScanState;
  childrenById: ReadonlyMap<number, readonly NodeInfo[]>;
  childTotals: ReadonlyMap<number, number>;
  expanded: ReadonlySet<number>;
  sort: SortSpec;
  selectedId: number | null;
  revealCount: number;
  // Why the item actions are off for this scan, or null.
  actionsOff: string | null;
  workspace: Workspace;
}

export const ResultsTable = memo(function ResultsTable({
  scan,
  childrenById,
  childTotals,
  expanded,
  sort,
  selectedId,
  revealCount,
  actionsOff,
  workspace,
}: ResultsTableProps) {
  const rows = useMemo(
    () => flattenRows(ROOT_NODE_ID, childrenById, expanded, childTotals),
    [childrenById, expanded, childTotals],
  );
  const headerRef = useRef<HTMLDivElement>(null);
  const grid = scan.status !== "running" && rows.length > 0;
  let body: ReactNode;
  if (scan.status === "running") body = <ProgressView scan={scan} />;
  else if (!grid) body = <div className="empty-state">No scan loaded</div>;
  else
    body = (
      <VirtualTable
        rows={rows}
        expanded={expanded}
        selectedId={selectedId}
        revealCount={revealCount}
        actionsOff={actionsOff}
        workspace={workspace}
        headerRef={headerRef}
      />
    );
  // A tree grid while it shows rows: the header is its first row, and since only the rows in
  // view are drawn, each row says its place among all of them.
  const gridProps = grid ? { role: "treegrid", "aria-label": "Folder contents", "aria-rowcount": rows.length + 1 } : { "aria-label": "Folder contents" };
  return (
    <section className="table-region" {...gridProps}>
      <TableHeader ref={headerRef} sort={sort} grid={grid} onSort={(key) => workspace.changeSort(key)} />
      {body}
    </section>
  );
});
