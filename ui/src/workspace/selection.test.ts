import { describe, expect, it, vi } from "vitest";
import type { BackendClient } from "../client/client";
import type { NodeInfo } from "../client/types";
import { deferred } from "../testing/fixtures";
import { row, settle } from "../testing/workspaceHarness";
import { Selection } from "./selection";
import { WorkspaceStore } from "./store";

// Node 30 lies in folder 20, which lies in folder 10, below the scan root.
const pathTo30 = [row(0, 1), row(10, 1), row(20, 1), row(30, 0, "file")];
const node30 = { scanId: "scan-1", id: 30 };

function setup(getNodePath: BackendClient["getNodePath"], openFolder: (node: NodeInfo) => Promise<boolean> = async () => true) {
  const store = new WorkspaceStore();
  store.dispatch({ type: "scanBegun", root: "/r" });
  store.dispatch({ type: "scanIdReceived", scanId: "scan-1" });
  store.dispatch({ type: "resultsLoaded", results: { scanId: "scan-1", rootChildren: [], rootTotal: 0, largestFiles: [], largestFolders: [], extensions: [], stale: false } });
  const folders = { openFolder: vi.fn(openFolder) };
  const selection = new Selection(store, { getNodePath: vi.fn(getNodePath) } as unknown as BackendClient, folders);
  const opened = () => folders.openFolder.mock.calls.map(([node]) => node.id);
  return { store, selection, opened, state: () => store.getState() };
}

describe("revealing a node", () => {
  it("opens its ancestors from the top, stops at one that cannot open, and selects the node all the same", async () => {
    const { selection, opened, state } = setup(async () => pathTo30, async (node) => node.id !== 20);
    await selection.reveal(node30);
    expect(opened()).toEqual([10, 20]);
    expect(state()).toMatchObject({ selectedId: 30, revealCount: 1 });
  });

  it.each([
    ["its path arrives", (answer: ReturnType<typeof deferred<NodeInfo[]>>) => answer.resolve(pathTo30)],
    ["its path fails", (answer: ReturnType<typeof deferred<NodeInfo[]>>) => answer.reject("node 30 does not exist in this scan")],
  ])("changes nothing when another tree took the screen before %s", async (_label, settleAnswer) => {
    const answer = deferred<NodeInfo[]>();
    const { store, selection, opened, state } = setup(() => answer.promise);
    const revealed = selection.reveal(node30);
    store.newEpoch();
    settleAnswer(answer);
    await revealed;
    expect(opened()).toEqual([]);
    expect(state()).toMatchObject({ selectedId: null, revealCount: 0, errorMessage: null });
  });

  it.each([
    ["the first", 10, [10]],
    ["the last", 20, [10, 20]],
  ])("opens no further folder and selects nothing once another tree took the screen while %s folder opened", async (_label, changedAt, expected) => {
    const harness = setup(async () => pathTo30, async (node) => {
      if (node.id === changedAt) harness.store.newEpoch();
      return true;
    });
    await harness.selection.reveal(node30);
    expect(harness.opened()).toEqual(expected);
    expect(harness.state()).toMatchObject({ selectedId: null, revealCount: 0 });
  });

  it("asks nothing while no scan is on screen, and refuses a path", async () => {
    const store = new WorkspaceStore();
    const getNodePath = vi.fn(async () => pathTo30);
    const selection = new Selection(store, { getNodePath } as unknown as BackendClient, { openFolder: async () => true });
    await selection.reveal(node30);
    await expect(selection.path(node30)).rejects.toThrow("The scan scan-1 is no longer shown");
    await settle();
    expect(getNodePath).not.toHaveBeenCalled();
    expect(store.getState().selectedId).toBeNull();
  });
});
