import { memo } from "react";
import { formatCount } from "../format/format";
import { CHILDREN_LIMIT, type Workspace } from "../workspace/workspace";
import { ROW_HEIGHT } from "./FileRow";
import type { MoreRow as MoreRowData } from "./flattenRows";

interface MoreRowProps {
  more: MoreRowData;
  index: number;
  workspace: Workspace;
}

// Ends a folder whose children are not all loaded; a click appends the next page.
export const MoreRow = memo(function MoreRow({ more, index, workspace }: MoreRowProps) {
  const next = Math.min(CHILDREN_LIMIT, more.total - more.shown);
  return (
    <div
      className="file-row more-row"
      style={{ transform: `translateY(${index * ROW_HEIGHT}px)` }}
      data-more-of={more.moreOf}
      role="row"
      aria-rowindex={index + 2}
      aria-level={more.depth + 1}
    >
      <div className="name-cell" role="gridcell" style={{ paddingLeft: more.depth * 18 + 10 }}>
        <button type="button" className="show-more" onClick={() => void workspace.showMore(more.moreOf)}>
          Show {formatCount(next)} more of {formatCount(more.total)}
        </button>
      </div>
    </div>
  );
});
