import { memo } from "react";
import { formatBytes } from "../format/format";
import type { Workspace } from "../workspace/workspace";
import { canOpen, type FlatRow } from "./flattenRows";
import { RowIcon } from "./rowIcons";

export const ROW_HEIGHT = 38;

function capitalized(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function shareWidth(percent: number): string {
  return `${Math.min(Math.max(Number.isFinite(percent) ? percent : 0, 0), 100)}%`;
}

interface FileRowProps {
  flat: FlatRow;
  index: number;
  open: boolean;
  selected: boolean;
  workspace: Workspace;
}

export const FileRow = memo(function FileRow({ flat, index, open, selected, workspace }: FileRowProps) {
  const { row, depth } = flat;
  const openable = canOpen(row);
  return (
    <div
      className={selected ? "file-row selected" : "file-row"}
      style={{ transform: `translateY(${index * ROW_HEIGHT}px)` }}
      data-node-id={row.id}
      aria-selected={selected}
      onClick={(event) => {
        if (!(event.target as Element).closest("button")) workspace.selectRow(row);
      }}
    >
      <span className="row-bar" style={{ width: shareWidth(row.percentOfRoot) }} />
      <div className="name-cell" style={{ paddingLeft: depth * 18 + 10 }}>
        <button
          type="button"
          className="disclosure"
          title={open ? "Collapse" : "Expand"}
          disabled={!openable}
          onClick={() => void workspace.toggleRow(row)}
        >
          {openable && <RowIcon name={open ? "collapse" : "expand"} size={15} />}
        </button>
        <span className={`kind-dot ${row.kind}`} />
        <span className="truncate" title={row.name}>
          {row.name}
        </span>
      </div>
      <span className="size-cell">{formatBytes(row.logicalBytes)}</span>
      <span className="size-cell">{formatBytes(row.allocatedBytes)}</span>
      <span className="kind-cell">{capitalized(row.kind)}</span>
      <div className="row-actions">
        <button type="button" className="icon-button compact" title="Open" onClick={() => void workspace.openRow(row)}>
          <RowIcon name="open" size={14} />
        </button>
        <button type="button" className="icon-button compact" title="Reveal" onClick={() => void workspace.revealRow(row)}>
          <RowIcon name="reveal" size={14} />
        </button>
        {row.kind === "directory" && (
          <button type="button" className="icon-button compact" title="Refresh" onClick={() => void workspace.refreshRow(row)}>
            <RowIcon name="refresh" size={14} />
          </button>
        )}
        <button
          type="button"
          className="icon-button compact danger"
          title="Move to Trash"
          onClick={() => void workspace.trashRow(row)}
        >
          <RowIcon name="trash" size={14} />
        </button>
      </div>
    </div>
  );
});
