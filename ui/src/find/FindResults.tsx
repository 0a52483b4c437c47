import { memo, useEffect } from "react";
import type { ScanNode } from "../client/types";
import { formatCount } from "../format/format";
import { countsNothing, sizeText } from "../results/rowMarks";
import { parentFolder } from "../paths/paths";
import { useMarks } from "../workspace/SelectionBar";
import type { FindState } from "../workspace/state";
import type { Workspace } from "../workspace/workspace";
import { FIND_RESULTS_ID, findOptionId, handleFindKey, revealAndFocus } from "./findKeys";

function capitalized(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// The line above the results: how many entries matched in all, and how many are shown.
export function findSummary(find: FindState, searching: boolean): string {
  if (find.failure !== null && !searching) return find.failure;
  if (searching && find.answeredQuery === null) return "Searching…";
  const shown = find.items.length;
  const count = `${formatCount(find.total)} ${find.total === 1 ? "match" : "matches"}`;
  let line = find.total === 0 ? `No names match “${find.answeredQuery ?? find.query}”` : shown < find.total ? `${count}, the largest ${formatCount(shown)} shown` : count;
  if (searching) line += " · searching…";
  return line;
}

const FoundRow = memo(function FoundRow({ node, index, highlighted, marked, workspace }: { node: ScanNode; index: number; highlighted: boolean; marked: boolean; workspace: Workspace }) {
  // A second name of a file counted elsewhere shows its size as adding nothing, as in the table.
  const sizeClass = countsNothing(node) ? "size-cell uncounted" : "size-cell";
  return (
    <div
      className={`found-row${highlighted ? " selected" : ""}${marked ? " marked" : ""}`}
      id={findOptionId(index)}
      role="option"
      aria-selected={highlighted}
      onClick={(event) => {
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
  const searching = find.answeredScanId !== scanId || find.answeredQuery !== find.query;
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
        aria-activedescendant={find.items.length > 0 ? findOptionId(find.highlight) : undefined}
        onKeyDown={(event) => {
          if (event.altKey || event.ctrlKey || event.metaKey) return;
          if (handleFindKey(workspace, event.key, false)) event.preventDefault();
        }}
      >
        {find.items.map((node, index) => (
          <FoundRow key={node.id} node={node} index={index} highlighted={index === find.highlight} marked={marks.scanId === node.scanId && marks.nodes.has(node.id)} workspace={workspace} />
        ))}
      </div>
    </section>
  );
});
