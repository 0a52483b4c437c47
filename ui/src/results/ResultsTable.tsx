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
  workspace,
}: ResultsTableProps) {
  const rows = useMemo(
    () => flattenRows(ROOT_NODE_ID, childrenById, expanded, childTotals),
    [childrenById, expanded, childTotals],
  );
  const headerRef = useRef<HTMLDivElement>(null);
  let body: ReactNode;
  if (scan.status === "running") body = <ProgressView scan={scan} />;
  else if (rows.length === 0) body = <div className="empty-state">No scan loaded</div>;
  else
    body = (
      <VirtualTable
        rows={rows}
        expanded={expanded}
        selectedId={selectedId}
        revealCount={revealCount}
        workspace={workspace}
        headerRef={headerRef}
      />
    );
  return (
    <section className="table-region">
      <TableHeader ref={headerRef} sort={sort} onSort={(key) => workspace.changeSort(key)} />
      {body}
    </section>
  );
});
