import { describe, expect, it } from "vitest";
import type { NodeInfo } from "../client/types";
import { flattenRows } from "./flattenRows";
import { nextSort } from "./sorting";

const node = (id: number, childCount = 0, kind = "directory"): NodeInfo => ({
  id,
  name: `n${id}`,
  path: `/n${id}`,
  kind,
  logicalBytes: 0,
  allocatedBytes: null,
  childCount,
  percentOfRoot: 0,
});

describe("flattenRows", () => {
  const children = new Map<number, NodeInfo[]>([
    [0, [node(1, 2), node(2, 1), node(3, 0, "file")]],
    [1, [node(4, 1), node(5, 0, "file")]],
    [4, [node(6, 0, "file")]],
  ]);
  const ids = (expanded: number[]) => flattenRows(0, children, new Set(expanded)).map((r) => `${r.row.id}@${r.depth}`);

  it.each([
    ["nothing without the start id", [], []],
    ["the root's children", [0], ["1@0", "2@0", "3@0"]],
    ["open folders in pre-order", [0, 1, 4], ["1@0", "4@1", "6@2", "5@1", "2@0", "3@0"]],
    ["no rows for an open folder without loaded children", [0, 2], ["1@0", "2@0", "3@0"]],
    ["nothing under a closed parent", [0, 4], ["1@0", "2@0", "3@0"]],
  ])("%s", (_label, expanded, expected) => {
    expect(ids(expanded)).toEqual(expected);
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
