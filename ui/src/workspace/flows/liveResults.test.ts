import { describe, expect, it, vi } from "vitest";
import type { ChildrenPage, NodeInfo, SortSpec, TreemapAnswer } from "../../client/types";
import { deferred } from "../../testing/fixtures";
import { inScan, setup, settle, summary } from "../../testing/workspaceHarness";
import { ROOT_NODE_ID } from "../state";
import { RUNNING_SCAN_REASON } from "./itemActions";

const ROUND_MS = 20;

// A folder or file of the walk so far; `complete` false for a folder still being walked.
const entry = (id: number, logicalBytes: number, { complete = true, children = 0, kind = "directory" as NodeInfo["kind"] } = {}): NodeInfo => ({
  id,
  name: `n${id}`,
  path: `/r/n${id}`,
  kind,
  logicalBytes,
  allocatedBytes: logicalBytes,
  childCount: children,
  percentOfRoot: 0,
  complete,
});

// Each folder's children as a snapshot holds them (the root under ROOT_NODE_ID), listed largest first.
type Snapshot = Record<number, NodeInfo[]>;

const sorted = (items: readonly NodeInfo[], sort: SortSpec): NodeInfo[] => {
  const order = [...items].sort((a, b) => (sort.by === "name" ? a.name.localeCompare(b.name) : b.logicalBytes - a.logicalBytes));
  return sort.direction === "asc" && sort.by !== "name" ? order.reverse() : order;
};

// A backend whose walk publishes snapshots when the test says: before the first one every query
// answers scanNotReady, as the backend does. `finalTree` answers once the test ends the walk.
function walkingBackend() {
  let snapshot: Snapshot | null = null;
  const answerFrom = (tree: Snapshot | null, nodeId: number | null, sort: SortSpec, offset: number, limit: number): ChildrenPage => {
    if (tree === null) throw { kind: "scanNotReady", message: { scan_id: "scan-1" } };
    const items = sorted(tree[nodeId ?? ROOT_NODE_ID] ?? [], sort);
    return { items: items.slice(offset, offset + limit), total: items.length, offset, limit };
  };
  // Once `holdChildren` is called, each question for children waits until `answerNext`.
  let held: (() => void)[] | null = null;
  const getChildren = vi.fn(async (_scanId: string, nodeId: number | null, sort: SortSpec, offset: number, limit: number) => {
    if (held !== null) {
      const queue = held;
      await new Promise<void>((release) => queue.push(release));
    }
    return answerFrom(snapshot, nodeId, sort, offset, limit);
  });
  const getTopItems = vi.fn(async () => {
    if (snapshot === null) throw { kind: "scanNotReady", message: { scan_id: "scan-1" } };
    return Object.values(snapshot).flat().slice(0, 1);
  });
  return {
    client: { getChildren, getTopItems },
    publish(tree: Snapshot) {
      snapshot = tree;
    },
    holdChildren() {
      held = [];
    },
    // Returns once `count` questions wait.
    async waiting(count: number) {
      await vi.waitFor(() => expect(held?.length).toBe(count));
    },
    // Answers the oldest question waiting (or the newest), from the snapshot published last.
    answer(which: "oldest" | "newest") {
      (which === "oldest" ? held?.shift() : held?.pop())?.();
    },
    getChildren,
  };
}

// A workspace walking /r (scan-1), its tree asked for every ROUND_MS.
async function walking() {
  const backend = walkingBackend();
  const harness = setup(backend.client, { liveRoundMs: ROUND_MS });
  await harness.workspace.start();
  await harness.workspace.beginScan("/r");
  return { ...harness, backend };
}

const rootIds = (state: { children: ReadonlyMap<number, readonly NodeInfo[]> }) => state.children.get(ROOT_NODE_ID)?.map((node) => node.id);
const wait = (ms: number) => new Promise((done) => setTimeout(done, ms));

describe("a running walk's tree so far", () => {
  it("is shown from the first snapshot, keeps its rows in place as it fills, and re-sorts when asked", async () => {
    const { workspace, backend, state } = await walking();
    await wait(ROUND_MS * 2);
    // Nothing published yet: the backend is asked again quietly.
    expect(backend.getChildren).toHaveBeenCalled();
    expect(state().errorMessage).toBeNull();
    expect(state().shownScanId).toBeNull();

    backend.publish({ [ROOT_NODE_ID]: [entry(1, 50, { complete: false, children: 1 }), entry(2, 30)], 1: [entry(3, 50, { complete: false })] });
    await vi.waitFor(() => expect(rootIds(state())).toEqual([1, 2]));
    expect(state().shownScanId).toBe("scan-1");
    await vi.waitFor(() => expect(state().largestFiles).toHaveLength(1));
    await workspace.toggleRow(inScan("scan-1", entry(1, 50, { complete: false, children: 1 })));
    expect(state().expanded.has(1)).toBe(true);

    // Folder 1 grows past nothing yet, 2 is outgrown by a new folder 4: the rows stay where they
    // were, their records up to date, and the new one comes last.
    backend.publish({
      [ROOT_NODE_ID]: [entry(4, 900), entry(1, 400, { complete: true, children: 2 }), entry(2, 30)],
      1: [entry(5, 350), entry(3, 50)],
    });
    await vi.waitFor(() => expect(rootIds(state())).toEqual([1, 2, 4]));
    expect(state().children.get(ROOT_NODE_ID)?.[0]).toMatchObject({ logicalBytes: 400, complete: true });
    await vi.waitFor(() => expect(state().children.get(1)?.map((node) => node.id)).toEqual([3, 5]));

    workspace.changeSort("logicalBytes");
    await vi.waitFor(() => expect(rootIds(state())).toEqual([2, 1, 4]));
    expect(state().expanded.has(1)).toBe(true);
  });

  it.each(["completed", "cancelled"] as const)("is replaced by the final results without an empty table, keeping the open folders, once %s", async (end) => {
    const { workspace, backend, state, send } = await walking();
    backend.publish({ [ROOT_NODE_ID]: [entry(1, 50, { complete: false, children: 1 }), entry(2, 30)], 1: [entry(3, 50)] });
    await vi.waitFor(() => expect(rootIds(state())).toEqual([1, 2]));
    await workspace.toggleRow(inScan("scan-1", entry(1, 50, { complete: false, children: 1 })));
    expect(state().snapshotShown).toBe(true);
    const rootRows: number[] = [];
    // Rows of the walk's tree so far are said to be so until the final results replace them.
    const snapshotRows: boolean[] = [];
    workspace.subscribe(() => {
      rootRows.push(state().children.get(ROOT_NODE_ID)?.length ?? 0);
      if (state().children.get(ROOT_NODE_ID)?.[0]?.id === 1) snapshotRows.push(state().snapshotShown);
    });

    // The walk ends with 2 the larger: the final results come in the final order.
    backend.publish({ [ROOT_NODE_ID]: [entry(2, 300), entry(1, 60, { children: 2 })], 1: [entry(3, 50), entry(6, 10)] });
    await send(0, { type: end, summary });
    await vi.waitFor(() => expect(rootIds(state())).toEqual([2, 1]));
    expect(state().children.get(1)?.map((node) => node.id)).toEqual([3, 6]);
    expect(state().expanded.has(1)).toBe(true);
    expect(rootRows.every((count) => count > 0)).toBe(true);
    expect(snapshotRows.every((shown) => shown)).toBe(true);
    expect(state().snapshotShown).toBe(false);
  });

  it("drops a round answered after the walk ended, and asks no more", async () => {
    const { backend, state, send } = await walking();
    backend.publish({ [ROOT_NODE_ID]: [entry(1, 50, { complete: false })] });
    await vi.waitFor(() => expect(rootIds(state())).toEqual([1]));
    const late = deferred<ChildrenPage>();
    backend.getChildren.mockReturnValueOnce(late.promise);
    await vi.waitFor(() => expect(backend.getChildren.mock.results.some((result) => result.value === late.promise)).toBe(true));
    backend.publish({ [ROOT_NODE_ID]: [entry(7, 500), entry(1, 90)] });
    await send(0, { type: "completed", summary });
    await vi.waitFor(() => expect(rootIds(state())).toEqual([7, 1]));
    late.resolve({ items: [entry(1, 50, { complete: false })], total: 1, offset: 0, limit: 1000 });
    const asked = backend.getChildren.mock.calls.length;
    await wait(ROUND_MS * 4);
    expect(rootIds(state())).toEqual([7, 1]);
    expect(backend.getChildren.mock.calls.length).toBe(asked);
  });

  it("asks again only the folders whose rows are shown", async () => {
    const { workspace, backend, state } = await walking();
    const folder = (id: number) => entry(id, 50, { complete: false, children: 1 });
    backend.publish({ [ROOT_NODE_ID]: [folder(1)], 1: [folder(3)], 3: [entry(4, 50, { complete: false })] });
    await vi.waitFor(() => expect(rootIds(state())).toEqual([1]));
    await workspace.toggleRow(inScan("scan-1", folder(1)));
    await workspace.toggleRow(inScan("scan-1", folder(3)));
    await vi.waitFor(() => expect(backend.getChildren.mock.calls.slice(-3).map(([, nodeId]) => nodeId)).toEqual([null, 1, 3]));
    // Folder 3 stays open inside the closed folder 1: neither is asked for any more.
    await workspace.toggleRow(inScan("scan-1", folder(1)));
    const closedAt = backend.getChildren.mock.calls.length;
    await wait(ROUND_MS * 5);
    expect(new Set(backend.getChildren.mock.calls.slice(closedAt + 1).map(([, nodeId]) => nodeId))).toEqual(new Set([null]));
  });

  it("has at most one round of queries out, and asks again once it is answered", async () => {
    const { backend } = await walking();
    backend.publish({ [ROOT_NODE_ID]: [entry(1, 50, { complete: false })] });
    const held = deferred<ChildrenPage>();
    backend.getChildren.mockReturnValue(held.promise);
    await vi.waitFor(() => expect(backend.getChildren).toHaveBeenCalled());
    await wait(ROUND_MS * 6);
    expect(backend.getChildren).toHaveBeenCalledTimes(1);
    held.resolve({ items: [entry(1, 60, { complete: false })], total: 1, offset: 0, limit: 1000 });
    await vi.waitFor(() => expect(backend.getChildren.mock.calls.length).toBeGreaterThan(1));
  });

  it("asks a slow panel less often than the table", async () => {
    const { backend, client } = await walking();
    backend.publish({ [ROOT_NODE_ID]: [entry(1, 50, { complete: false })] });
    // The extensions take three rounds' time to answer.
    vi.mocked(client.getExtensionBreakdown).mockImplementation(() => wait(ROUND_MS * 3).then(() => [{ extension: "dat", logicalBytes: 50 }]));
    await wait(ROUND_MS * 40);
    const tableRounds = backend.getChildren.mock.calls.length;
    const insightRounds = vi.mocked(client.getExtensionBreakdown).mock.calls.length;
    expect(insightRounds).toBeGreaterThan(0);
    expect(tableRounds).toBeGreaterThan(2 * insightRounds);
  });

  it("shows more of a large folder with no row twice and none left out, though its rows keep an older order", async () => {
    const { workspace, backend, state } = await walking();
    const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, index) => from + index);
    // The root's entries in the order given, largest first.
    const inOrder = (ids: number[]): Snapshot => ({ [ROOT_NODE_ID]: ids.map((id, index) => entry(id, ids.length - index, { kind: "file" })) });
    backend.publish(inOrder(range(1, 3000)));
    await vi.waitFor(() => expect(rootIds(state())).toHaveLength(1000));
    // Entries outgrow part of those shown: the rows shown keep their places and the newcomers
    // among the first thousand join at the end, so the rows are no longer the newest order's first.
    backend.holdChildren();
    backend.publish(inOrder([...range(1001, 1500), ...range(1, 500), ...range(1501, 2000), ...range(501, 1000), ...range(2001, 3000)]));
    await backend.waiting(1);
    backend.answer("oldest");
    await vi.waitFor(() => expect(rootIds(state())).toHaveLength(1500));
    // The next round waits unanswered while the rows are asked for more.
    await backend.waiting(1);
    const more = workspace.showMore(ROOT_NODE_ID);
    await backend.waiting(2);
    backend.answer("newest");
    await more;
    const ids = rootIds(state()) ?? [];
    expect(new Set(ids).size).toBe(ids.length);
    expect([...ids].sort((a, b) => a - b)).toEqual(range(1, 2500));
    expect(state().childTotals.get(ROOT_NODE_ID)).toBe(3000);
  });

  it("refuses the item actions with the reason while the walk runs", async () => {
    const { workspace, backend, client, state, send } = await walking();
    backend.publish({ [ROOT_NODE_ID]: [entry(1, 50, { complete: false }), entry(2, 30, { kind: "file" })] });
    await vi.waitFor(() => expect(rootIds(state())).toEqual([1, 2]));
    const file = inScan("scan-1", entry(2, 30, { kind: "file" }));
    expect(workspace.itemActionsOff()).toBe(RUNNING_SCAN_REASON);
    await workspace.openRow(file);
    await workspace.trashRow(file);
    workspace.toggleMark(file);
    await workspace.marks.trashMarked();
    expect(client.openItem).not.toHaveBeenCalled();
    expect(client.trashItem).not.toHaveBeenCalled();
    expect(client.trashItems).not.toHaveBeenCalled();
    expect(state().errorMessage).toBe(RUNNING_SCAN_REASON);

    await send(0, { type: "completed", summary });
    await settle();
    expect(workspace.itemActionsOff()).toBeNull();
    await workspace.openRow(file);
    expect(client.openItem).toHaveBeenCalledWith("scan-1", 2, "/r/n2");
  });
});

describe("the map of a running walk", () => {
  // Folder tiles 1 and 2, folder 3 inside 1, and a file: the ids the map draws.
  const answer: TreemapAnswer = {
    nodeId: 0,
    width: 100,
    height: 100,
    measure: "logicalBytes",
    totalBytes: 100,
    truncated: false,
    extensions: [],
    tiles: [0, 0, 0, 100, 100, 0, 0, 1, 0, 0, 50, 100, 1, 0, 3, 0, 0, 50, 100, 2, 0, 2, 50, 0, 40, 100, 1, 0, 9, 90, 0, 10, 100, 1, 1],
  };

  it("marks the unfinished folders it draws, following them down from its folder", async () => {
    const snapshot: Snapshot = {
      [ROOT_NODE_ID]: [entry(1, 60, { complete: false, children: 1 }), entry(2, 30), entry(8, 0, { complete: false }), entry(9, 10, { kind: "file" })],
      1: [entry(3, 60, { complete: false })],
    };
    const getChildren = vi.fn(async (_scanId: string, nodeId: number | null) => ({ items: snapshot[nodeId ?? ROOT_NODE_ID] ?? [], total: 0, offset: 0, limit: 1000 }));
    const { workspace } = setup({ getChildren });
    const unfinished = await workspace.unfinishedFolders({ scanId: "scan-1", nodeId: null, width: 100, height: 100, measure: "logicalBytes", round: 3 }, answer);
    // Folder 8 has no tile (nothing in it yet), so nothing to mark; folder 3 has none to ask about.
    expect([...unfinished].sort()).toEqual([1, 3]);
    expect(getChildren.mock.calls.map(([, nodeId]) => nodeId)).toEqual([null, 1, 3]);
  });
});
