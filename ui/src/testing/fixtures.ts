// Small builders shared by the page's unit tests.
import type { NodeInfo, NodeKind } from "../client/types";

// A promise with its settle functions, for answers a test settles when it wants.
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// A row's record with only the fields the table's logic reads set.
export const node = (id: number, childCount = 0, kind: NodeKind = "directory"): NodeInfo => ({
  id,
  name: `n${id}`,
  path: `/n${id}`,
  kind,
  logicalBytes: 0,
  allocatedBytes: null,
  childCount,
  percentOfRoot: 0,
});
