import type { NodeInfo } from "../client/types";
import { shownErrorText } from "../format/format";
import { RowIcon } from "./rowIcons";

// Indentation per level of the tree: full steps for the first levels, then small ones, and never
// more than 40 % of the Name column, so a row at any depth keeps room for its name.
const FULL_STEP = 18;
const FULL_LEVELS = 8;
const DEEP_STEP = 6;
const BASE = 10;

export function nameIndent(depth: number): string {
  const steps = Math.min(depth, FULL_LEVELS) * FULL_STEP + Math.max(0, depth - FULL_LEVELS) * DEEP_STEP;
  return `min(${BASE + steps}px, 40%)`;
}

export const UNFINISHED_TITLE = "Not walked to the end: the scan was cancelled, its sizes are partial";

export const WALKING_TITLE = "Still being walked: the size so far";

export const INCOMPLETE_BELOW_TITLE = "Some folders below could not be read: the size leaves them out";

export function unreadableTitle(errorText: string): string {
  return `Could not be read: ${shownErrorText(errorText)}`;
}

type MarkedNode = Pick<NodeInfo, "errorText" | "complete" | "incompleteBelow">;

export interface RowMarkerKind {
  icon: "unreadable" | "unfinished" | "incompleteBelow";
  title: string;
}

// What a folder's sizes do not count: it could not be read (the error's text), or the walk has not
// finished it: still walking it (`walking`: its size so far), or cancelled before it was done; or
// a folder somewhere below it could not be read. Older answers without these keys mark nothing.
export function rowMarker(node: MarkedNode, walking = false): RowMarkerKind | null {
  if (typeof node.errorText === "string") return { icon: "unreadable", title: unreadableTitle(node.errorText) };
  if (node.complete === false) return { icon: "unfinished", title: walking ? WALKING_TITLE : UNFINISHED_TITLE };
  if (node.incompleteBelow === true) return { icon: "incompleteBelow", title: INCOMPLETE_BELOW_TITLE };
  return null;
}

export function RowMarker({ node, walking = false }: { node: MarkedNode; walking?: boolean }) {
  const marker = rowMarker(node, walking);
  if (marker === null) return null;
  return (
    <span className={`row-marker ${marker.icon}${walking ? " walking" : ""}`} title={marker.title} role="img" aria-label={marker.title}>
      <RowIcon name={marker.icon} />
    </span>
  );
}
