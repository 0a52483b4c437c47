import { describe, expect, it } from "vitest";
import { holdingFolders, planRefresh } from "./refreshPlan";

describe("holdingFolders", () => {
  it.each([
    ["one folder once", ["/r/a/x", "/r/a/y"], ["/r/a"]],
    ["a folder within another held folder is covered", ["/r/a/x", "/r/a/b/y", "/r/c/z"], ["/r/a", "/r/c"]],
    ["items at the root", ["/r/x"], ["/r"]],
    ["folders side by side", ["/r/b/x", "/r/a/y"], ["/r/b", "/r/a"]],
  ])("%s", (_name, paths, expected) => {
    expect(holdingFolders(paths).sort()).toEqual([...expected].sort());
  });
});

describe("planRefresh", () => {
  const sizes: Record<string, number> = { "/r": 1_000_000, "/r/a": 100, "/r/b": 50, "/r/big": 600_000, "/r/big/c": 10 };
  const entriesOf = (folder: string) => sizes[folder] ?? null;
  it.each([
    ["a single folder is walked itself", ["/r/a"], ["/r/a"]],
    ["small folders far apart are walked each", ["/r/a", "/r/b"], ["/r/a", "/r/b"]],
    ["folders holding most of their common folder walk it once", ["/r/big", "/r/big/c"], ["/r/big"]],
    ["large folders walk the common folder once", ["/r/big", "/r/a"], ["/r"]],
    ["an unknown size walks the common folder", ["/r/a", "/r/unknown"], ["/r"]],
    ["too many folders walk the common folder", ["/r/a", "/r/b", "/r/big/c", "/r/d", "/r/e"], ["/r"]],
  ])("%s", (_name, folders, expected) => {
    expect(planRefresh(folders, entriesOf)).toEqual(expected);
  });
});
