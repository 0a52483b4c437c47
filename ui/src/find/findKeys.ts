import type { Workspace } from "../workspace/workspace";
import { focusResultsGrid } from "../results/focusGrid";
import { findAnswerCurrent } from "../workspace/state";

export const FIND_FIELD_ID = "find-field";
export const FIND_RESULTS_ID = "find-results";
// How far Page Up and Page Down move the highlighted result.
const FIND_PAGE = 10;

export function findOptionId(index: number): string {
  return `find-option-${index}`;
}

// A result is shown in the table and the table takes the focus, so the keys go on there. An
// earlier text's result, left in view while the new one is searched, is not: the focus stays.
export function revealAndFocus(workspace: Workspace, index: number): void {
  const { find, shownScanId } = workspace.getState();
  const node = find.items[index];
  if (node && findAnswerCurrent(find, shownScanId)) void workspace.revealFound(node).then(focusResultsGrid);
}

// The keys of the search field and of the results list: Up, Down, Page Up, Page Down, Home and
// End move the highlighted result, Enter reveals it, Escape clears the search and goes back to
// the table. True when the key was used.
export function handleFindKey(workspace: Workspace, key: string, inField: boolean): boolean {
  const { highlight, items } = workspace.getState().find;
  const moves: Record<string, number> = {
    ArrowDown: highlight + 1,
    ArrowUp: highlight - 1,
    PageDown: highlight + FIND_PAGE,
    PageUp: highlight - FIND_PAGE,
  };
  // In the field Home and End move the caret, as in any text field.
  if (!inField) Object.assign(moves, { Home: 0, End: items.length - 1 });
  const target = moves[key];
  if (target !== undefined) {
    workspace.highlightFound(target);
    return true;
  }
  if (key === "Enter") {
    revealAndFocus(workspace, highlight);
    return true;
  }
  if (key === "Escape") {
    workspace.closeFind();
    focusResultsGrid();
    return true;
  }
  return false;
}
