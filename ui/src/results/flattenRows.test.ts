import { describe, expect, it } from "vitest";
import type { NodeInfo } from "../client/types";
import { node } from "../testing/fixtures";
import { flattenRows, isMoreRow } from "./flattenRows";
import { nextSort } from "./sorting";


describe("flattenRows", () => {
  const children = new Map<number, NodeInfo[]>([
    [0, [node(1, 2), node(2, 1), node(3, 0, "file")]],
    [1, [node(4, 1), node(5, 0, "file")]],
    [4, [node(6, 0, "file")]],
  ]);
  const ids = (expanded: number[], totals = new Map<number, number>()) =>
    flattenRows(0, children, new Set(expanded), totals).map((r) =>
      isMoreRow(r) ? `more of ${r.moreOf}: ${r.shown}/${r.total}@${r.depth}` : `${r.row.id}@${r.depth}`,
    );

  it.each([
    ["nothing without the start id", [], []],
    ["the root's children", [0], ["1@0", "2@0", "3@0"]],
    ["open folders in pre-order", [0, 1, 4], ["1@0", "4@1", "6@2", "5@1", "2@0", "3@0"]],
    ["no rows for an open folder without loaded children", [0, 2], ["1@0", "2@0", "3@0"]],
    ["nothing under a closed parent", [0, 4], ["1@0", "2@0", "3@0"]],
  ])("%s", (_label, expanded, expected) => {
    expect(ids(expanded)).toEqual(expected);
  });

  it.each([
    ["after the root's children", [0], [[0, 3000]], ["1@0", "2@0", "3@0", "more of 0: 3/3000@0"]],
    ["after an open folder's children, before the next sibling", [0, 1], [[1, 1500]], ["1@0", "4@1", "5@1", "more of 1: 2/1500@1", "2@0", "3@0"]],
    ["not for a closed folder", [0], [[1, 1500]], ["1@0", "2@0", "3@0"]],
    ["not once every child is loaded", [0, 1], [[0, 3], [1, 2]], ["1@0", "4@1", "5@1", "2@0", "3@0"]],
  ])("ends a partly loaded folder with one more row: %s", (_label, expanded, totals, expected) => {
    expect(ids(expanded, new Map(totals as [number, number][]))).toEqual(expected);
  });
});

describe("nextSort", () => {
  it("sorts a new column descending, then flips", () => {
    let sort = nextSort({ by: "logicalBytes", direction: "desc" }, "logicalBytes");
    expect(sort).toEqual({ by: "logicalBytes", direction: "asc" });
    sort = nextSort(sort, "name");
    expect(sort).toEqual({ by: "name", direction: "desc" });
    sort = nextSort(sort, "name");
    expect(sort).toEqual({ by: "name", direction: "asc" });
    expect(nextSort(sort, "kind")).toEqual({ by: "kind", direction: "desc" });
  });
});
