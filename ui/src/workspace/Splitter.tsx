import { useRef } from "react";
import type { Workspace } from "./workspace";

// The bar between the table and the map: dragging it moves the map's share of the height, which
// is saved once the bar is let go.
export function Splitter({ share, workspace }: { share: number; workspace: Workspace }) {
  const dragging = useRef(false);
  const shareAt = (element: HTMLElement, clientY: number) => {
    const column = element.parentElement?.getBoundingClientRect();
    if (!column || column.height <= 0) return share;
    return (column.bottom - clientY) / column.height;
  };
  return (
    <div
      className="map-splitter"
      role="separator"
      aria-orientation="horizontal"
      aria-label="Resize the map"
      aria-valuenow={Math.round(share * 100)}
      tabIndex={0}
      onPointerDown={(event) => {
        dragging.current = true;
        event.currentTarget.setPointerCapture(event.pointerId);
      }}
      onPointerMove={(event) => {
        if (dragging.current) workspace.resizeMap(shareAt(event.currentTarget, event.clientY), false);
      }}
      onPointerUp={(event) => {
        if (!dragging.current) return;
        dragging.current = false;
        workspace.resizeMap(shareAt(event.currentTarget, event.clientY), true);
      }}
      onKeyDown={(event) => {
        const step = event.key === "ArrowUp" ? 0.05 : event.key === "ArrowDown" ? -0.05 : 0;
        if (step !== 0) {
          event.preventDefault();
          workspace.resizeMap(share + step, true);
        }
      }}
    />
  );
}
