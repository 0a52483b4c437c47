import { describe, expect, it } from "vitest";
import type { NodeInfo } from "../client/types";
import { node } from "../testing/fixtures";
import { flattenRows } from "./flattenRows";
import { tableKeyCommand, type KeyPress, type TableCommand } from "./tableKeys";


// Folder 1 is open with one more child to fetch, folder 4 inside it is open, folder 2 is closed:
//   1 · 4 · 6 · 5 · (more of 1) · 2 · 3
const children = new Map<number, NodeInfo[]>([
  [0, [node(1, 3), node(2, 1), node(3, 0, "file")]],
  [1, [node(4, 1), node(5, 0, "file")]],
  [4, [node(6, 0, "file")]],
]);
const expanded = new Set([0, 1, 4]);
const rows = flattenRows(0, children, expanded, new Map([[1, 3]]));

const describeCommand = (command: TableCommand | null): string => {
  if (command === null) return "nothing";
  if (command.type === "showMore") return `showMore ${command.folderId}`;
  return `${command.type} ${command.node.id}`;
};

describe("tableKeyCommand", () => {
  it.each<[string, number | null, KeyPress, string]>([
    ["Down goes to the next row", 1, { key: "ArrowDown" }, "select 4"],
    ["Down leaves a folder's children for its sibling", 6, { key: "ArrowDown" }, "select 5"],
    ["Down on a folder's last loaded child fetches the next page", 5, { key: "ArrowDown" }, "showMore 1"],
    ["Down on the last row stays", 3, { key: "ArrowDown" }, "nothing"],
    ["Up passes over the row that fetches more", 2, { key: "ArrowUp" }, "select 5"],
    ["Up on the first row stays", 1, { key: "ArrowUp" }, "nothing"],
    ["Home goes to the first row", 6, { key: "Home" }, "select 1"],
    ["End goes to the last row", 1, { key: "End" }, "select 3"],
    ["Page Down moves a page less one row", 1, { key: "PageDown" }, "select 6"],
    ["Page Down stops before the row that fetches more", 6, { key: "PageDown" }, "select 5"],
    ["Page Down on a folder's last loaded child fetches the next page", 5, { key: "PageDown" }, "showMore 1"],
    ["Page Down on the last row stays", 3, { key: "PageDown" }, "nothing"],
    ["Page Up lands on the nearest row below the row that fetches more", 3, { key: "PageUp" }, "select 2"],
    ["Page Up stops at the first row", 4, { key: "PageUp" }, "select 1"],
    ["Right opens a closed folder", 2, { key: "ArrowRight" }, "openFolder 2"],
    ["Right on an open folder goes to its first child", 1, { key: "ArrowRight" }, "select 4"],
    ["Right on a file does nothing", 3, { key: "ArrowRight" }, "nothing"],
    ["Left closes an open folder", 4, { key: "ArrowLeft" }, "closeFolder 4"],
    ["Left on a file goes to its folder", 6, { key: "ArrowLeft" }, "select 4"],
    ["Left on a folder's last child goes to the folder", 5, { key: "ArrowLeft" }, "select 1"],
    ["Left on a closed top-level folder stays", 2, { key: "ArrowLeft" }, "nothing"],
    ["Enter opens a closed folder in place", 2, { key: "Enter" }, "openFolder 2"],
    ["Enter closes an open folder", 4, { key: "Enter" }, "closeFolder 4"],
    ["Enter on a file does nothing", 3, { key: "Enter" }, "nothing"],
    ["Ctrl+Enter opens the item with its program", 3, { key: "Enter", ctrlKey: true }, "openItem 3"],
    ["Ctrl+Enter opens a folder with its program, not its rows", 2, { key: "Enter", ctrlKey: true }, "openItem 2"],
    ["Shift+Enter reveals the item", 6, { key: "Enter", shiftKey: true }, "revealItem 6"],
    ["Backspace goes to the parent folder", 6, { key: "Backspace" }, "select 4"],
    ["Backspace on an open folder goes to its parent, not closing it", 4, { key: "Backspace" }, "select 1"],
    ["Backspace on a top-level row stays", 1, { key: "Backspace" }, "nothing"],
    ["Delete asks to trash the item", 5, { key: "Delete" }, "trashItem 5"],
    ["Space marks or unmarks the row", 5, { key: " " }, "toggleMark 5"],
    ["without a selection Space does nothing", null, { key: " " }, "nothing"],
    ["without a selection Down starts at the first row", null, { key: "ArrowDown" }, "select 1"],
    ["without a selection End starts at the last row", null, { key: "End" }, "select 3"],
    ["without a selection Enter does nothing", null, { key: "Enter" }, "nothing"],
    ["a selection no longer shown counts as none", 99, { key: "ArrowUp" }, "select 1"],
    ["keys with Ctrl are left to the page", 1, { key: "End", ctrlKey: true }, "nothing"],
    ["other keys are left to the page", 1, { key: "a" }, "nothing"],
  ])("%s", (_label, selectedId, press, expected) => {
    expect(describeCommand(tableKeyCommand(rows, expanded, selectedId, press, 3))).toBe(expected);
  });

  it("does nothing on an empty table", () => {
    expect(tableKeyCommand([], new Set([0]), null, { key: "ArrowDown" }, 10)).toBeNull();
  });
});
