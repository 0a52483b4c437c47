import type { NodeInfo } from "../client/types";
import { canOpen, isMoreRow, type TableRow } from "./flattenRows";

// What a key pressed on the results table asks for, naming the row's own node.
export type TableCommand<N extends NodeInfo = NodeInfo> =
  | { type: "select"; node: N }
  | { type: "openFolder"; node: N }
  | { type: "closeFolder"; node: N }
  // The selection is at the end of a folder's loaded children: fetch its next page.
  | { type: "showMore"; folderId: number }
  | { type: "openItem"; node: N }
  | { type: "revealItem"; node: N }
  | { type: "trashItem"; node: N }
  // Space: the row joins the marked items or leaves them.
  | { type: "toggleMark"; node: N };

export interface KeyPress {
  key: string;
  shiftKey?: boolean;
  ctrlKey?: boolean;
  altKey?: boolean;
  metaKey?: boolean;
}

const MOVES = new Set(["ArrowUp", "ArrowDown", "PageUp", "PageDown", "Home", "End", "ArrowLeft", "ArrowRight"]);

function nodeAt<N extends NodeInfo>(rows: readonly TableRow<N>[], index: number): N | null {
  const row = rows[index];
  return row === undefined || isMoreRow(row) ? null : row.row;
}

// The nearest node row from `index` going in `step`'s direction (the row itself included).
function nearestNode<N extends NodeInfo>(rows: readonly TableRow<N>[], index: number, step: 1 | -1): number {
  for (let at = index; at >= 0 && at < rows.length; at += step) if (nodeAt(rows, at)) return at;
  return -1;
}

function selectRow<N extends NodeInfo>(rows: readonly TableRow<N>[], at: number, current: number): TableCommand<N> | null {
  const node = nodeAt(rows, at);
  return node && at !== current ? { type: "select", node } : null;
}

// The command for a key on the table whose rows (flattened, in screen order) are `rows`, with
// `pageRows` rows in view. Keys it does not handle, and keys with Alt or Meta or with Ctrl (but
// Ctrl+Enter), give null. Enter opens or closes a folder in place, Backspace goes to the parent,
// Ctrl+Enter opens the item with its program, Shift+Enter shows it in the file manager.
export function tableKeyCommand<N extends NodeInfo>(
  rows: readonly TableRow<N>[],
  expanded: ReadonlySet<number>,
  selectedId: number | null,
  press: KeyPress,
  pageRows: number,
): TableCommand<N> | null {
  if (press.altKey || press.metaKey || (press.ctrlKey && press.key !== "Enter")) return null;
  const index = selectedId === null ? -1 : rows.findIndex((row) => !isMoreRow(row) && row.row.id === selectedId);
  const selectAt = (at: number): TableCommand<N> | null => selectRow(rows, at, index);
  const parentOf = (rows: readonly TableRow<N>[], at: number, depth: number): TableCommand<N> | null => {
    for (let up = at - 1; up >= 0; up--) if ((rows[up]?.depth ?? 0) < depth) return selectAt(up);
    return null;
  };
  const selected = nodeAt(rows, index);
  if (!selected) {
    // Nothing selected in view: a move starts at the first row (End at the last).
    if (!MOVES.has(press.key)) return null;
    return selectAt(press.key === "End" ? nearestNode(rows, rows.length - 1, -1) : nearestNode(rows, 0, 1));
  }
  const depth = rows[index]?.depth ?? 0;
  const page = Math.max(1, pageRows - 1);
  switch (press.key) {
    case " ":
      return { type: "toggleMark", node: selected };
    case "ArrowDown": {
      const next = rows[index + 1];
      if (next !== undefined && isMoreRow(next)) return { type: "showMore", folderId: next.moreOf };
      return selectAt(index + 1);
    }
    case "ArrowUp":
      return selectAt(nearestNode(rows, index - 1, -1));
    case "PageDown": {
      // A page never passes the end of a folder's loaded children: paging on fetches the rest.
      let at = index;
      while (at < Math.min(rows.length - 1, index + page)) {
        const next = rows[at + 1];
        if (next !== undefined && isMoreRow(next)) {
          if (at === index) return { type: "showMore", folderId: next.moreOf };
          break;
        }
        at++;
      }
      return selectAt(at);
    }
    case "PageUp":
      return selectAt(nearestNode(rows, Math.max(0, index - page), 1));
    case "Home":
      return selectAt(nearestNode(rows, 0, 1));
    case "End":
      return selectAt(nearestNode(rows, rows.length - 1, -1));
    case "ArrowRight": {
      if (!canOpen(selected)) return null;
      if (!expanded.has(selected.id)) return { type: "openFolder", node: selected };
      return (rows[index + 1]?.depth ?? -1) === depth + 1 ? selectAt(index + 1) : null;
    }
    case "ArrowLeft": {
      if (canOpen(selected) && expanded.has(selected.id)) return { type: "closeFolder", node: selected };
      return parentOf(rows, index, depth);
    }
    case "Backspace":
      return parentOf(rows, index, depth);
    case "Enter":
      if (press.ctrlKey) return { type: "openItem", node: selected };
      if (press.shiftKey) return { type: "revealItem", node: selected };
      if (!canOpen(selected)) return null;
      return expanded.has(selected.id) ? { type: "closeFolder", node: selected } : { type: "openFolder", node: selected };
    case "Delete":
      return { type: "trashItem", node: selected };
    default:
      return null;
  }
}
