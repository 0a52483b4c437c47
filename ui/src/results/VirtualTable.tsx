import { useCallback, useEffect, useRef, type RefObject } from "react";
import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import type { ScanNode } from "../client/types";
import { useMarks } from "../workspace/SelectionBar";
import type { Workspace } from "../workspace/workspace";
import { isMoreRow, type TableRow } from "./flattenRows";
import { FileRow, ROW_HEIGHT } from "./FileRow";
import { MoreRow } from "./MoreRow";
import { RowIconDefs } from "./rowIcons";

const OVERSCAN = 12;

interface VirtualTableProps {
  rows: readonly TableRow<ScanNode>[];
  expanded: ReadonlySet<number>;
  selectedId: number | null;
  // The selected row's index in `rows`, or -1.
  selectedIndex: number;
  revealCount: number;
  actionsOff: string | null;
  // The rows are a running walk's tree so far.
  walking: boolean;
  workspace: Workspace;
  headerRef: RefObject<HTMLDivElement | null>;
}

// Rows are known by their node id; a folder's "show more" row by its folder.
function rowKey(row: TableRow<ScanNode> | undefined, index: number): number | string {
  if (!row) return index;
  return isMoreRow(row) ? `more-${row.moreOf}` : row.row.id;
}

const rowHeight = () => ROW_HEIGHT;

// Draws only the rows in view plus twelve on either side. Every row has the same fixed height,
// so a row's place follows from its index and nothing is measured.
export function VirtualTable({ rows, expanded, selectedId, selectedIndex, revealCount, actionsOff, walking, workspace, headerRef }: VirtualTableProps) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const marks = useMarks(workspace);
  // The selected row is always drawn, even scrolled out of view: the grid names it as its
  // active row, so it must exist.
  const rangeExtractor = useCallback(
    (range: Range) => {
      const drawn = defaultRangeExtractor(range);
      if (selectedIndex < 0 || drawn.includes(selectedIndex)) return drawn;
      return [...drawn, selectedIndex].sort((a, b) => a - b);
    },
    [selectedIndex],
  );
  // The virtualizer lays out every row again (all of them, not only those drawn) whenever this
  // function changes, so it changes with the rows only, not on every scroll's redraw.
  const getItemKey = useCallback((index: number) => rowKey(rows[index], index), [rows]);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: rowHeight,
    overscan: OVERSCAN,
    getItemKey,
    rangeExtractor,
  });
  // A newly selected row is scrolled just into view (keys move the selection off screen).
  useEffect(() => {
    if (selectedIndex >= 0) virtualizer.scrollToIndex(selectedIndex, { align: "auto" });
    // Only a new selection scrolls; rows opening or closing above it leave the view alone.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedId]);
  // A reveal brings the selected row into view once its ancestors are open.
  useEffect(() => {
    if (revealCount === 0 || selectedId === null) return;
    const index = rows.findIndex((flat) => !isMoreRow(flat) && flat.row.id === selectedId);
    if (index >= 0) virtualizer.scrollToIndex(index, { align: "center" });
    // Only a new reveal scrolls; later changes of the rows leave the view where the user put it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [revealCount]);
  // The header sits outside the scrolling body; it follows the body's sideways scroll.
  const followSideways = () => {
    if (headerRef.current && scrollRef.current) headerRef.current.scrollLeft = scrollRef.current.scrollLeft;
  };
  return (
    <div className="virtual-table" ref={scrollRef} onScroll={followSideways}>
      <RowIconDefs />
      <div className="virtual-spacer" style={{ height: rows.length * ROW_HEIGHT }}>
        {virtualizer.getVirtualItems().map((item) => {
          const flat = rows[item.index];
          if (!flat) return null;
          if (isMoreRow(flat)) return <MoreRow key={item.key} more={flat} index={item.index} workspace={workspace} />;
          return (
            <FileRow
              key={item.key}
              flat={flat}
              index={item.index}
              open={expanded.has(flat.row.id)}
              selected={flat.row.id === selectedId}
              marked={marks.scanId === flat.row.scanId && marks.nodes.has(flat.row.id)}
              actionsOff={actionsOff}
              walking={walking}
              workspace={workspace}
            />
          );
        })}
      </div>
    </div>
  );
}
