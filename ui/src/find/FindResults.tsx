import { memo, useEffect } from "react";
import type { ScanNode } from "../client/types";
import { formatCount } from "../format/format";
import { countsNothing, sizeText } from "../results/rowMarks";
import { parentFolder } from "../paths/paths";
import { useMarks } from "../workspace/SelectionBar";
import { findAnswerCurrent, type FindState } from "../workspace/state";
import type { Workspace } from "../workspace/workspace";
import { FIND_RESULTS_ID, findOptionId, handleFindKey, revealAndFocus } from "./findKeys";

function capitalized(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// The line above the results: how many entries matched in all, and how many are shown.
export function findSummary(find: FindState, searching: boolean): string {
  if (find.failure !== null && !searching) return find.failure;
  if (searching && (find.answeredQuery === null || find.items.length === 0)) return "Searching…";
  // The results below are an earlier search's: they stay in view, dimmed and inert, until the
  // new answer replaces them.
  if (searching) return `Searching for “${find.query}”… Until then the results below are for “${find.answeredQuery}”.`;
  const shown = find.items.length;
  const count = `${formatCount(find.total)} ${find.total === 1 ? "match" : "matches"}`;
  if (find.total === 0) return `No names match “${find.answeredQuery ?? find.query}”`;
  return shown < find.total ? `${count}, the largest ${formatCount(shown)} shown` : count;
}

interface FoundRowProps {
  node: ScanNode;
  index: number;
  highlighted: boolean;
  marked: boolean;
  // False for an earlier text's result, left in view while the new text is searched.
  actionable: boolean;
  workspace: Workspace;
}

const FoundRow = memo(function FoundRow({ node, index, highlighted, marked, actionable, workspace }: FoundRowProps) {
  // A second name of a file counted elsewhere shows its size as adding nothing, as in the table.
  const sizeClass = countsNothing(node) ? "size-cell uncounted" : "size-cell";
  return (
    <div
      className={`found-row${highlighted ? " selected" : ""}${marked ? " marked" : ""}`}
      id={findOptionId(index)}
      role="option"
      aria-selected={highlighted}
      aria-disabled={actionable ? undefined : true}
      onClick={(event) => {
        if (!actionable) return;
        // Ctrl-click marks the result along with others; a click shows it in the table.
        if (event.ctrlKey || event.metaKey) workspace.toggleMark(node);
        else revealAndFocus(workspace, index);
      }}
    >
      <div className="found-name">
        <span className={`kind-dot ${node.kind}`} aria-hidden="true" />
        <span className="found-text">
          <span className="truncate found-title" title={node.name}>
            {node.name}
          </span>
          <small className="truncate found-folder" title={node.path}>
            {parentFolder(node.path)}
          </small>
        </span>
      </div>
      <span className={sizeClass}>{sizeText(node, node.logicalBytes)}</span>
      <span className={sizeClass}>{sizeText(node, node.allocatedBytes)}</span>
      <span className="kind-cell">{capitalized(node.kind)}</span>
    </div>
  );
});

// The matches of the search in place of the table, largest first; a click or Enter on one shows
// it in the table.
export const FindResults = memo(function FindResults({ find, scanId, workspace }: { find: FindState; scanId: string; workspace: Workspace }) {
  const searching = !findAnswerCurrent(find, scanId);
  const marks = useMarks(workspace);
  useEffect(() => {
    document.getElementById(findOptionId(find.highlight))?.scrollIntoView({ block: "nearest" });
  }, [find.highlight, find.items]);
  return (
    <section className="table-region find-region" aria-label="Search results">
      <p className="find-summary" role="status">
        {findSummary(find, searching)}
      </p>
      <div className="table-header find-header" aria-hidden="true">
        <span>Name and folder</span>
        <span>Logical</span>
        <span>Allocated</span>
        <span>Kind</span>
      </div>
      <div
        className={searching ? "find-list searching" : "find-list"}
        id={FIND_RESULTS_ID}
        role="listbox"
        aria-label="Found items"
        tabIndex={0}
        aria-busy={searching}
        aria-activedescendant={!searching && find.items.length > 0 ? findOptionId(find.highlight) : undefined}
        onKeyDown={(event) => {
          if (event.altKey || event.ctrlKey || event.metaKey) return;
          if (handleFindKey(workspace, event.key, false)) event.preventDefault();
        }}
      >
        {find.items.map((node, index) => (
          <FoundRow
            key={node.id}
            node={node}
            index={index}
            highlighted={!searching && index === find.highlight}
            marked={marks.scanId === node.scanId && marks.nodes.has(node.id)}
            actionable={!searching}
            workspace={workspace}
          />
        ))}
      </div>
    </section>
  );
});
