import type { NodeInfo } from "./types";

// One record of get_node_path's answer. Only the root (first) and the node (last) carry their
// paths: every folder between is its parent's path, a separator and its name, and repeating each
// ancestor's whole path would make the answer grow with the square of the depth.
export interface NodePathRecord extends Omit<NodeInfo, "path"> {
  path: string | null;
}

// The records from the root down to the node, each with its path again: a folder's path is its
// child's without the child's name and the separator before it (below the root, a folder's path
// never ends in a separator, and a name never holds one).
export function withAncestorPaths(records: readonly NodePathRecord[]): NodeInfo[] {
  const root = records[0];
  const node = records[records.length - 1];
  if (root === undefined || node === undefined) return [];
  if (root.path === null || node.path === null) throw new Error("The node's path came without the root's or the node's path");
  const rootPath = root.path;
  const found: NodeInfo[] = [{ ...node, path: node.path }];
  let child: NodeInfo = found[0] as NodeInfo;
  for (let index = records.length - 2; index >= 1; index--) {
    const record = records[index] as NodePathRecord;
    let path = record.path;
    if (path === null) {
      if (!child.path.endsWith(child.name) || child.path.length <= child.name.length)
        throw new Error(`The path ${child.path} does not end in the name ${child.name}`);
      path = child.path.slice(0, child.path.length - child.name.length - 1);
    }
    child = { ...record, path };
    found.push(child);
  }
  if (records.length > 1) found.push({ ...root, path: rootPath });
  return found.reverse();
}
