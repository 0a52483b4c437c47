import { Trash2, Undo2, X } from "lucide-react";
import { useSyncExternalStore } from "react";
import { formatBytes } from "../format/format";
import { markedTotals, type MarksState } from "./flows/multiSelect";
import type { Workspace } from "./workspace";

export function useMarks(workspace: Workspace): MarksState {
  return useSyncExternalStore(workspace.marks.subscribe, workspace.marks.getState);
}

function itemsText(count: number): string {
  return count === 1 ? "1 item" : `${count.toLocaleString("en-US")} items`;
}

// The bar over the results while items are marked ("N items · 12.3 GB", Move to Trash, Clear),
// and after a move to the trash, its Undo.
export function SelectionBar({ workspace, actionsOff }: { workspace: Workspace; actionsOff: string | null }) {
  const marks = useMarks(workspace);
  if (marks.nodes.size > 0) {
    const { count, bytes } = markedTotals(marks.nodes.values());
    return (
      <div className="selection-bar" role="region" aria-label="Marked items">
        <span className="selection-summary" role="status">
          {itemsText(count)} · {formatBytes(bytes)}
        </span>
        <button
          type="button"
          className="bar-button danger"
          disabled={marks.busy || actionsOff !== null}
          title={actionsOff ?? undefined}
          onClick={() => void workspace.marks.trashMarked()}
        >
          <Trash2 size={15} aria-hidden="true" />
          Move to Trash
        </button>
        <button type="button" className="bar-button" disabled={marks.busy} onClick={() => workspace.marks.clear()}>
          Clear
        </button>
      </div>
    );
  }
  if (marks.undo) {
    return (
      <div className="selection-bar" role="region" aria-label="Moved to the trash">
        <span className="selection-summary" role="status">
          {itemsText(marks.undo.trashIds.length)} moved to the trash
        </span>
        <button type="button" className="bar-button" disabled={marks.busy} onClick={() => void workspace.marks.undo()}>
          <Undo2 size={15} aria-hidden="true" />
          Undo
        </button>
        <button type="button" className="icon-button compact" title="Dismiss" aria-label="Dismiss" onClick={() => workspace.marks.dismissUndo()}>
          <X size={15} aria-hidden="true" />
        </button>
      </div>
    );
  }
  return null;
}
