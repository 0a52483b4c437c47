import { memo } from "react";
import type { ScanNode } from "../client/types";
import type { Workspace } from "../workspace/workspace";
import { canOpen, type FlatRow } from "./flattenRows";
import { RowIcon } from "./rowIcons";
import { nameIndent, RowMarker } from "./rowMarkers";
import { RowName } from "./RowMarkBadge";
import { countsNothing, excludable, isMountPoint, MOUNT_TRASH_REASON, scansOnItsOwn, sizeText } from "./rowMarks";

export const ROW_HEIGHT = 38;

// The element id of a node's row, which the grid names as its active row.
export function rowElementId(nodeId: number): string {
  return `node-row-${nodeId}`;
}

function capitalized(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function shareWidth(percent: number): string {
  return `${Math.min(Math.max(Number.isFinite(percent) ? percent : 0, 0), 100)}%`;
}

interface FileRowProps {
  flat: FlatRow<ScanNode>;
  index: number;
  open: boolean;
  selected: boolean;
  // Marked along with others for the selection bar.
  marked: boolean;
  // Why open, reveal, refresh and trash are off (a scan read from a file), or null.
  actionsOff: string | null;
  // The row is of a running walk's tree so far: an unfinished folder is still being walked.
  walking: boolean;
  workspace: Workspace;
}

export const FileRow = memo(function FileRow({ flat, index, open, selected, marked, actionsOff, walking, workspace }: FileRowProps) {
  const { row, depth } = flat;
  const openable = canOpen(row);
  // A hard link counted at another path shows its size but takes no share of the total.
  const uncounted = countsNothing(row);
  const sizeClass = uncounted ? "size-cell uncounted" : "size-cell";
  const mounted = isMountPoint(row);
  return (
    <div
      className={`file-row${selected ? " selected" : ""}${marked ? " marked" : ""}`}
      style={{ transform: `translateY(${index * ROW_HEIGHT}px)` }}
      data-node-id={row.id}
      id={rowElementId(row.id)}
      role="row"
      aria-rowindex={index + 2}
      aria-level={depth + 1}
      aria-expanded={openable ? open : undefined}
      aria-selected={selected || marked}
      onClick={(event) => {
        if ((event.target as Element).closest("button")) return;
        // Ctrl-click marks or unmarks the row, Shift-click the rows from the last one marked; a
        // plain click selects the row alone.
        if (event.ctrlKey || event.metaKey) workspace.toggleMark(row);
        else if (event.shiftKey) workspace.extendMarks(row);
        else workspace.marks.clear();
        workspace.selectRow(row);
      }}
    >
      <span className="row-bar" style={{ width: shareWidth(uncounted ? 0 : row.percentOfRoot) }} aria-hidden="true" />
      <div className="name-cell" role="gridcell" style={{ paddingLeft: nameIndent(depth) }}>
        <button
          type="button"
          className="disclosure"
          title={open ? "Collapse" : "Expand"}
          aria-label={open ? `Collapse ${row.name}` : `Expand ${row.name}`}
          disabled={!openable}
          tabIndex={-1}
          onClick={() => void workspace.toggleRow(row)}
        >
          {openable && <RowIcon name={open ? "collapse" : "expand"} />}
        </button>
        <span className={`kind-dot ${row.kind}`} aria-hidden="true" />
        <RowName node={row} workspace={workspace} />
        <RowMarker node={row} walking={walking} />
      </div>
      <span className={sizeClass} role="gridcell">
        {sizeText(row, row.logicalBytes)}
      </span>
      <span className={sizeClass} role="gridcell">
        {sizeText(row, row.allocatedBytes)}
      </span>
      <span className="kind-cell" role="gridcell">
        {capitalized(row.kind)}
      </span>
      <div className="row-actions" role="gridcell">
        <button
          type="button"
          className="icon-button compact"
          title={actionsOff ?? "Open with its program (Ctrl+Enter)"}
          aria-label="Open"
          disabled={actionsOff !== null}
          tabIndex={selected ? 0 : -1}
          onClick={() => void workspace.openRow(row)}
        >
          <RowIcon name="open" />
        </button>
        <button
          type="button"
          className="icon-button compact"
          title={actionsOff ?? "Reveal in the file manager (Shift+Enter)"}
          aria-label="Reveal"
          disabled={actionsOff !== null}
          tabIndex={selected ? 0 : -1}
          onClick={() => void workspace.revealRow(row)}
        >
          <RowIcon name="reveal" />
        </button>
        {row.kind === "directory" && !row.skipped && (
          <button
            type="button"
            className="icon-button compact"
            title={actionsOff ?? "Refresh"}
            aria-label="Refresh"
            disabled={actionsOff !== null}
          tabIndex={selected ? 0 : -1}
            onClick={() => void workspace.refreshRow(row)}
          >
            <RowIcon name="refresh" />
          </button>
        )}
        {scansOnItsOwn(row) && (
          <button
            type="button"
            className="icon-button compact"
            title={actionsOff ?? "Scan this file system"}
            aria-label="Scan this file system"
            disabled={actionsOff !== null}
            tabIndex={selected ? 0 : -1}
            onClick={() => void workspace.scanFilesystem(row)}
          >
            <RowIcon name="scanFilesystem" />
          </button>
        )}
        {excludable(row) && (
          <button
            type="button"
            className="icon-button compact"
            title={actionsOff ?? "Exclude from scans"}
            aria-label="Exclude from scans"
            disabled={actionsOff !== null}
            tabIndex={selected ? 0 : -1}
            onClick={() => void workspace.excludeFolder(row)}
          >
            <RowIcon name="exclude" />
          </button>
        )}
        <button
          type="button"
          className="icon-button compact danger"
          title={actionsOff ?? (mounted ? MOUNT_TRASH_REASON : "Move to Trash (Delete)")}
          aria-label="Move to Trash"
          disabled={actionsOff !== null || mounted}
          tabIndex={selected ? 0 : -1}
          onClick={() => void workspace.trashRow(row)}
        >
          <RowIcon name="trash" />
        </button>
      </div>
    </div>
  );
});
