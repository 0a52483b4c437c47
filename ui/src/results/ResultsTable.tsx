import { memo, useMemo, useRef, type FocusEvent, type KeyboardEvent, type ReactNode } from "react";
import type { ScanNode, SortSpec } from "../client/types";
import type { ScanState } from "../scan-state/scanReducer";
import { ROOT_NODE_ID } from "../workspace/state";
import type { Workspace } from "../workspace/workspace";
import { ROW_HEIGHT, rowElementId } from "./FileRow";
import { flattenRows, isMoreRow } from "./flattenRows";
import { RESULTS_GRID_ID } from "./focusGrid";
import { ProgressView } from "./ProgressView";
import { tableKeyCommand, type TableCommand } from "./tableKeys";
import { TableHeader } from "./TableHeader";
import { VirtualTable } from "./VirtualTable";
import { emptyTableText } from "./emptyTableText";

interface ResultsTableProps {
  scan: ScanState;
  // The rows are a running walk's tree so far: shown with the walk's progress beneath them.
  live: boolean;
  // The rows are a walk's tree so far (while it runs, and until its results replace them).
  walkingRows: boolean;
  childrenById: ReadonlyMap<number, readonly ScanNode[]>;
  childTotals: ReadonlyMap<number, number>;
  expanded: ReadonlySet<number>;
  sort: SortSpec;
  selectedId: number | null;
  revealCount: number;
  // Why the item actions are off for this scan, or null.
  actionsOff: string | null;
  // Why the scan's root could not be read, or null.
  unreadableRoot: string | null;
  workspace: Workspace;
}

function runCommand(workspace: Workspace, command: TableCommand<ScanNode>): void {
  switch (command.type) {
    case "select":
      workspace.selectRow(command.node);
      return;
    case "openFolder":
    case "closeFolder":
      void workspace.toggleRow(command.node);
      return;
    case "showMore":
      void workspace.showMore(command.folderId);
      return;
    case "openItem":
      void workspace.openRow(command.node);
      return;
    case "revealItem":
      void workspace.revealRow(command.node);
      return;
    case "trashItem":
      void workspace.trashMarkedOr(command.node);
      return;
    case "toggleMark":
      workspace.toggleMark(command.node);
      return;
  }
}

export const ResultsTable = memo(function ResultsTable({
  scan,
  live,
  walkingRows,
  childrenById,
  childTotals,
  expanded,
  sort,
  selectedId,
  revealCount,
  actionsOff,
  unreadableRoot,
  workspace,
}: ResultsTableProps) {
  const rows = useMemo(
    () => flattenRows(ROOT_NODE_ID, childrenById, expanded, childTotals),
    [childrenById, expanded, childTotals],
  );
  const selectedIndex = useMemo(
    () => (selectedId === null ? -1 : rows.findIndex((row) => !isMoreRow(row) && row.row.id === selectedId)),
    [rows, selectedId],
  );
  const headerRef = useRef<HTMLDivElement>(null);
  const running = scan.status === "running";
  const grid = (!running || live) && rows.length > 0;

  // Keys act on the grid itself; on a button inside it they do what the button does.
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (!grid || event.target !== event.currentTarget) return;
    const body = event.currentTarget.querySelector(".virtual-table");
    const pageRows = Math.floor((body?.clientHeight ?? 0) / ROW_HEIGHT);
    const command = tableKeyCommand(rows, expanded, selectedId, event, pageRows);
    if (command === null) return;
    event.preventDefault();
    runCommand(workspace, command);
  };
  // Reached with the keyboard and nothing selected in view: the first row is.
  const onFocus = (event: FocusEvent<HTMLElement>) => {
    if (!grid || event.target !== event.currentTarget || selectedIndex >= 0) return;
    if (!event.currentTarget.matches(":focus-visible")) return;
    const first = rows.find((row) => !isMoreRow(row));
    if (first && !isMoreRow(first)) workspace.selectRow(first.row);
  };

  let body: ReactNode;
  if (running && !grid) body = <ProgressView scan={scan} />;
  else if (!grid)
    body = <div className="empty-state">{emptyTableText(scan.status, childrenById.has(ROOT_NODE_ID), unreadableRoot)}</div>;
  else
    body = (
      <>
        <VirtualTable
          rows={rows}
          expanded={expanded}
          selectedId={selectedId}
          selectedIndex={selectedIndex}
          revealCount={revealCount}
          actionsOff={actionsOff}
          walking={running || walkingRows}
          workspace={workspace}
          headerRef={headerRef}
        />
        {running && <ProgressView scan={scan} compact />}
      </>
    );
  // A tree grid while it shows rows: the header is its first row, and since only the rows in
  // view are drawn, each row says its place among all of them. The grid keeps the focus and
  // names the selected row as its active one, so the focus survives rows scrolling away.
  const gridProps = grid
    ? {
        role: "treegrid",
        // Rows are marked together for the selection bar (Ctrl-click, Shift-click, Space).
        "aria-multiselectable": true,
        tabIndex: 0,
        "aria-rowcount": rows.length + 1,
        "aria-activedescendant": selectedIndex >= 0 && selectedId !== null ? rowElementId(selectedId) : undefined,
        onKeyDown,
        onFocus,
      }
    : {};
  return (
    <section className={running && grid ? "table-region walking" : "table-region"} id={RESULTS_GRID_ID} aria-label="Folder contents" {...gridProps}>
      <TableHeader ref={headerRef} sort={sort} grid={grid} onSort={(key) => workspace.changeSort(key)} />
      {body}
    </section>
  );
});
