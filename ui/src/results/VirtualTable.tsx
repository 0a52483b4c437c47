import { useRef, type RefObject } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import type { Workspace } from "../workspace/workspace";
import type { FlatRow } from "./flattenRows";
import { FileRow, ROW_HEIGHT } from "./FileRow";
import { RowIconDefs } from "./rowIcons";

const OVERSCAN = 12;

interface VirtualTableProps {
  rows: readonly FlatRow[];
  expanded: ReadonlySet<number>;
  actionsOff: string | null;
  workspace: Workspace;
  headerRef: RefObject<HTMLDivElement | null>;
}

// Draws only the rows in view plus twelve on either side. Every row has the same fixed height,
// so a row's place follows from its index and nothing is measured.
export function VirtualTable({ rows, expanded, actionsOff, workspace, headerRef }: VirtualTableProps) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: OVERSCAN,
    getItemKey: (index) => rows[index]?.row.id ?? index,
  });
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
          return (
            <FileRow
              key={item.key}
              flat={flat}
              index={item.index}
              open={expanded.has(flat.row.id)}
              actionsOff={actionsOff}
              workspace={workspace}
            />
          );
        })}
      </div>
    </div>
  );
}
