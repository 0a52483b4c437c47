import { describe, expect, it } from "vitest";
import { withAncestorPaths, type NodePathRecord } from "./nodePath";

// Records as get_node_path answers them: the root's and the node's paths given, the rest null.
function answer(rootPath: string, names: string[], nodePath: string): NodePathRecord[] {
  return names.map((name, index) => ({
    id: index,
    name,
    path: index === 0 ? rootPath : index === names.length - 1 ? nodePath : null,
    kind: "directory",
    logicalBytes: 0,
    allocatedBytes: null,
    childCount: 1,
    percentOfRoot: 0,
  }));
}

describe("the records of a node's path", () => {
  it.each([
    ["the root alone", "/r", ["r"], "/r", ["/r"]],
    ["a child of the root", "/r", ["r", "a"], "/r/a", ["/r", "/r/a"]],
    ["folders below a root", "/srv/r", ["r", "a", "b", "c.txt"], "/srv/r/a/b/c.txt", ["/srv/r", "/srv/r/a", "/srv/r/a/b", "/srv/r/a/b/c.txt"]],
    ["folders below the file system's root", "/", ["/", "a", "b", "c"], "/a/b/c", ["/", "/a", "/a/b", "/a/b/c"]],
    ["a Windows drive", "C:\\", ["C:\\", "Users", "me", "x.txt"], "C:\\Users\\me\\x.txt", ["C:\\", "C:\\Users", "C:\\Users\\me", "C:\\Users\\me\\x.txt"]],
    ["names that repeat", "/r", ["r", "a", "a", "a"], "/r/a/a/a", ["/r", "/r/a", "/r/a/a", "/r/a/a/a"]],
    ["a name holding a replaced byte", "/r", ["r", "b\uFFFD", "x"], "/r/b\uFFFD/x", ["/r", "/r/b\uFFFD", "/r/b\uFFFD/x"]],
  ])("%s", (_case, rootPath, names, nodePath, paths) => {
    const records = withAncestorPaths(answer(rootPath, names, nodePath));
    expect(records.map((record) => record.path)).toEqual(paths);
    expect(records.map((record) => record.name)).toEqual(names);
  });

  it("keeps a path the answer gives for a folder between", () => {
    const records = answer("/r", ["r", "a", "b"], "/r/a/b").map((record, index) => (index === 1 ? { ...record, path: "/r/a" } : record));
    expect(withAncestorPaths(records).map((record) => record.path)).toEqual(["/r", "/r/a", "/r/a/b"]);
  });

  it.each([
    ["without the node's path", answer("/r", ["r", "a"], "/r/a").map((record, index) => (index === 1 ? { ...record, path: null } : record))],
    ["with a node path that does not end in its name", answer("/r", ["r", "a", "b"], "/r/a/c")],
  ])("refuses an answer %s", (_case, records) => {
    expect(() => withAncestorPaths(records)).toThrow();
  });

  it("answers nothing for no records", () => {
    expect(withAncestorPaths([])).toEqual([]);
  });
});
