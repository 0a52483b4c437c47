import { describe, expect, it } from "vitest";
import type { NodeInfo } from "../client/types";
import { INCOMPLETE_BELOW_TITLE, rowMarker, UNFINISHED_TITLE, unreadableTitle, WALKING_TITLE } from "./rowMarkers";

type Marked = Pick<NodeInfo, "errorText" | "complete" | "incompleteBelow">;

describe("a folder's marker", () => {
  it.each<[string, Marked, boolean, ReturnType<typeof rowMarker>]>([
    ["read whole", { errorText: null, complete: true }, false, null],
    ["unreadable", { errorText: "Permission denied (os error 13)", complete: true, incompleteBelow: true }, false, { icon: "unreadable", title: unreadableTitle("Permission denied (os error 13)") }],
    ["left by a cancel", { complete: false }, false, { icon: "unfinished", title: UNFINISHED_TITLE }],
    ["being walked", { complete: false, incompleteBelow: true }, true, { icon: "unfinished", title: WALKING_TITLE }],
    ["holding a folder that could not be read", { errorText: null, complete: true, incompleteBelow: true }, false, { icon: "incompleteBelow", title: INCOMPLETE_BELOW_TITLE }],
    ["from an answer without the keys", {}, false, null],
  ])("%s", (_case, node, walking, marker) => {
    expect(rowMarker(node, walking)).toEqual(marker);
  });
});
