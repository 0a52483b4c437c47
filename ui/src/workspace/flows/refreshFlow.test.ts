import { describe, expect, it, vi } from "vitest";
import type { BackendClient } from "../../client/client";
import type { NodeInfo, ScanNode } from "../../client/types";
import { beforeRefresh, inScan, row, settle, setup, shownItem, summary } from "../../testing/workspaceHarness";
import type { Workspace } from "../workspace";

describe("refreshing a folder", () => {
  const folderInfo = { ...row(1, 2), path: "/r/n1" };
  const folder = inScan("scan-1", folderInfo);
  const inFolder = (id: number, name: string): NodeInfo => ({ ...row(id, 0, "file"), name, path: `/r/n1/${name}` });
  // The refreshed tree numbers its nodes anew: the same folder is node 5 there.
  const getChildren = vi.fn(async (scanId: string, nodeId: number | null) => {
    const items =
      scanId === "scan-1"
        ? nodeId === null ? [folderInfo, row(2, 0, "file")] : [inFolder(10, "a"), inFolder(11, "b")]
        : nodeId === null ? [{ ...folderInfo, id: 5 }] : [inFolder(50, "c")];
    return { items, total: items.length, offset: 0, limit: 1000 };
  });

  async function shown(overrides: Partial<BackendClient> = {}) {
    getChildren.mockClear();
    const harness = setup({ getChildren, ...overrides });
    await harness.workspace.start();
    await harness.workspace.beginScan("/r");
    await harness.send(0, { type: "completed", summary });
    await harness.workspace.toggleRow(folder);
    return harness;
  }

  it("shows the folder's walk, then the new tree with the open folders kept, and releases the old scan", async () => {
    const { client, workspace, send, state } = await shown();
    await workspace.refreshRow(folder);
    expect(client.refreshFolder).toHaveBeenCalledWith("scan-1", 1, expect.any(Function));
    expect(state().scan).toMatchObject({ status: "running", root: "/r/n1" });
    expect(state().scanId).toBe("scan-2");
    expect(client.releaseScan).not.toHaveBeenCalled();

    await send(1, { type: "progress", entriesScanned: 1, bytesScanned: 3, currentPath: "/r/n1/c" });
    expect(state().scan.entriesScanned).toBe(1);
    await send(1, { type: "completed", summary: { ...summary, totalLogicalBytes: 7 } });
    await settle();
    expect(state().scan).toMatchObject({ status: "complete", summary: { totalLogicalBytes: 7 } });
    expect(state().children.get(0)?.map((n) => n.id)).toEqual([5]);
    expect(state().children.get(5)?.map((n) => n.name)).toEqual(["c"]);
    expect([...state().expanded]).toEqual([0, 5]);
    expect(client.releaseScan).toHaveBeenCalledWith("scan-1");
  });

  it("brings the refreshed scan back as it was when the refresh is cancelled", async () => {
    const { client, workspace, send, state } = await shown();
    const before = state();
    await workspace.refreshRow(folder);
    await workspace.cancelCurrentScan();
    expect(client.cancelScan).toHaveBeenCalledWith("scan-2");
    await send(1, { type: "cancelled", summary });
    await settle();
    expect(state().scanId).toBe("scan-1");
    expect(state().scan).toBe(before.scan);
    expect(state().children).toBe(before.children);
    expect(state().expanded.has(1)).toBe(true);
    expect(client.releaseScan).toHaveBeenCalledWith("scan-2");
    expect(getChildren.mock.calls.filter(([id, node]) => id === "scan-1" && node === null)).toHaveLength(1);
  });

  it.each([
    ["the refreshed folder, under its new id", folder, 5],
    ["an item the refresh no longer finds: none", inScan("scan-1", inFolder(10, "a")), null],
  ])("carries the selection into the refreshed tree by path: %s", async (_label, selected, expected) => {
    const { workspace, send, state } = await shown();
    workspace.selectRow(selected);
    await workspace.refreshRow(folder);
    await send(1, { type: "completed", summary });
    await settle();
    expect(state().scanId).toBe("scan-2");
    expect(state().selectedId).toBe(expected);
  });

  it("keeps the scan and shows why when the refresh is refused", async () => {
    const refused = { kind: "invalidPath", message: { message: "/r/n1: No such file or directory (os error 2)" } };
    const { workspace, state } = await shown({ refreshFolder: vi.fn(() => Promise.reject(refused)) });
    await workspace.refreshRow(folder);
    expect(state()).toMatchObject({ scanId: "scan-1", scan: { status: "complete" } });
    expect(state().errorMessage).toBe("/r/n1: No such file or directory");
  });

  it.each([
    ["both trashed items lie in one open folder", ["/r/n1/a", "/r/n1/b"], 1],
    ["their common folder was never opened", ["/r/n1/a", "/r/zz/q"], 0],
    ["nothing was trashed from this page", [], 0],
  ])("the badge's Refresh walks the closest known folder: %s", async (_label, trashed, expected) => {
    const { client, workspace } = await shown();
    // The walk after each move fails: the badge stays, and its Refresh is the user's to click.
    const refused = { kind: "invalidPath", message: { message: "the folder is gone" } };
    for (const _path of trashed) vi.mocked(client.refreshFolder).mockRejectedValueOnce(refused);
    for (const path of trashed) await workspace.trashRow(inScan("scan-1", { ...row(99, 0, "file"), path }));
    await settle();
    await workspace.refreshStale();
    expect(client.refreshFolder).toHaveBeenLastCalledWith("scan-1", expected, expect.any(Function));
  });

  it("copies every unreadable path, a page at a time", async () => {
    const errors = Array.from({ length: 7000 }, (_, i) => ({ path: `/r/e${i}`, message: "Permission denied (os error 13)" }));
    const { client, workspace } = await shown({
      getErrors: vi.fn(async (_id, offset: number, limit: number) => ({ items: errors.slice(offset, offset + limit), total: errors.length, offset, limit })),
    });
    const text = await workspace.errorsText();
    expect(client.getErrors).toHaveBeenCalledTimes(2);
    expect(text.split("\n")).toHaveLength(7000);
    expect(text.split("\n")[6999]).toBe("/r/e6999: Permission denied (os error 13)");
  });
});

describe("a refresh whose results have not loaded yet", () => {
  // scan-1 of /r shown with p open (its first page of two rows), a search for "important"
  // answered; then /r/q walked again as scan-2, whose answers the backend holds back.
  async function inTheGap() {
    const harness = await beforeRefresh(2);
    const { backend, workspace, send, state } = harness;
    await workspace.toggleRow(shownItem(state(), "/r/p"));
    workspace.setFindQuery("important");
    await vi.waitFor(() => expect(state().find.items).toHaveLength(1));
    backend.hold("scan-2");
    await workspace.refreshRow(shownItem(state(), "/r/q"));
    await send(1, { type: "completed", summary });
    return harness;
  }

  it("still shows the refreshed scan's rows, under the refresh's scan id", async () => {
    const { state } = await inTheGap();
    expect(state()).toMatchObject({ scanId: "scan-2", shownScanId: "scan-1", scan: { status: "complete" } });
    expect(shownItem(state(), "/r/p/important.txt")).toMatchObject({ scanId: "scan-1", id: 6 });
  });

  type Act = (workspace: Workspace, item: (path: string) => ScanNode) => Promise<void>;
  it.each<[string, Act, keyof BackendClient, unknown[]]>([
    ["Move to Trash", (w, item) => w.trashRow(item("/r/p/important.txt")), "trashItem", ["scan-1", 6, "/r/p/important.txt"]],
    ["Open", (w, item) => w.openRow(item("/r/p/important.txt")), "openItem", ["scan-1", 6, "/r/p/important.txt"]],
    ["Reveal", (w, item) => w.revealRow(item("/r/p/important.txt")), "revealItem", ["scan-1", 6, "/r/p/important.txt"]],
    ["a folder's children", (w, item) => w.toggleRow(item("/r/q")), "getChildren", ["scan-1", 2, expect.anything(), 0, 1000]],
    ["a folder's next page", (w) => w.showMore(1), "getChildren", ["scan-1", 1, expect.anything(), 2, 1000]],
    ["a largest file shown in the table", (w, item) => w.revealNode(item("/r/p/docs/a.txt")), "getNodePath", ["scan-1", 9]],
    ["a search result shown in the table", (w, item) => w.revealFound(item("/r/p/important.txt")), "getNodePath", ["scan-1", 6]],
    ["the map opened on a folder", (w, item) => w.zoomMap(item("/r/p/docs")), "getNodePath", ["scan-1", 8]],
    ["a node's path", async (w, item) => void (await w.nodePath(item("/r/p/notes.txt"))), "getNodePath", ["scan-1", 7]],
  ])("%s of an old row asks the old scan for the old node", async (_label, act, command, args) => {
    const { client, workspace, state } = await inTheGap();
    await act(workspace, (path) => shownItem(state(), path));
    expect(client[command]).toHaveBeenLastCalledWith(...args);
  });

  it("keeps the refreshed scan until its rows are replaced, then releases it", async () => {
    const { client, backend, workspace, state } = await inTheGap();
    await workspace.trashRow(shownItem(state(), "/r/p/important.txt"));
    expect(client.releaseScan).not.toHaveBeenCalled();
    backend.letThrough("scan-2");
    await vi.waitFor(() => expect(state().shownScanId).toBe("scan-2"));
    expect(shownItem(state(), "/r/q/sub/new1")).toMatchObject({ scanId: "scan-2", id: 6 });
    expect(client.releaseScan).toHaveBeenCalledWith("scan-1");
  });

  it("marks the new tree stale for an item trashed from the old rows, and keeps it for the badge's Refresh", async () => {
    const { client, backend, workspace, state } = await inTheGap();
    await workspace.trashRow(shownItem(state(), "/r/p/important.txt"));
    backend.letThrough("scan-2");
    await vi.waitFor(() => expect(state().shownScanId).toBe("scan-2"));
    expect(state().stale).toBe(true);
    await workspace.refreshStale();
    expect(client.refreshFolder).toHaveBeenLastCalledWith("scan-2", 1, expect.any(Function));
  });
});
