import { describe, expect, it, vi } from "vitest";
import { beforeRefresh, finished, inScan, row, settle, shownItem, summary } from "../../testing/workspaceHarness";

describe("map and selection", () => {
  it("reveals a node: opens its ancestors, selects it and asks the table to show it", async () => {
    const { workspace, client, state } = await finished();
    await workspace.revealNode({ scanId: "scan-1", id: 10 });
    expect(client.getChildren).toHaveBeenLastCalledWith("scan-1", 1, state().sort, 0, 1000);
    expect(state().expanded.has(1)).toBe(true);
    expect(state().selectedId).toBe(10);
    expect(state().revealCount).toBe(1);
    workspace.selectRow(inScan("scan-1", row(2, 0, "file")));
    expect(state().selectedId).toBe(2);
    expect(state().revealCount).toBe(1);
  });

  it("keeps the selection across a re-sort, opening its folder again and showing its row", async () => {
    const { workspace, state } = await finished();
    await workspace.revealNode({ scanId: "scan-1", id: 10 });
    workspace.changeSort("name");
    await settle();
    await settle();
    expect(state().sort).toEqual({ by: "name", direction: "desc" });
    expect(state().selectedId).toBe(10);
    expect([...state().expanded]).toEqual([0, 1]);
    expect(state().revealCount).toBe(2);
  });

  it("zooms the map in along the node's path and out one level at a time", async () => {
    const { workspace, state } = await finished();
    await workspace.zoomMap({ scanId: "scan-1", id: 10 });
    expect(state().mapPath.map((node) => node.id)).toEqual([0, 1, 10]);
    expect(workspace.zoomOut()).toBe(true);
    expect(state().mapPath.map((node) => node.id)).toEqual([0, 1]);
    expect(workspace.zoomOut()).toBe(true);
    expect(state().mapPath).toEqual([]);
    expect(workspace.zoomOut()).toBe(false);
    await workspace.zoomMap({ scanId: "scan-1", id: 1 });
    await workspace.beginScan("/other");
    expect(state().mapPath).toEqual([]);
    expect(state().selectedId).toBeNull();
  });

  it("loads the stored layout and saves each change of it", async () => {
    const { workspace, client, state } = await finished();
    expect(state().layout).toEqual({ mapShown: false, mapShare: 0.3 });
    workspace.showMap(true);
    workspace.resizeMap(0.99, false);
    expect(client.saveLayout).toHaveBeenCalledTimes(1);
    workspace.resizeMap(0.5, true);
    expect(client.saveLayout).toHaveBeenLastCalledWith({ mapShown: true, mapShare: 0.5 });
    expect(state().layout).toEqual({ mapShown: true, mapShare: 0.5 });
  });
});

describe("the map after a refresh", () => {
  it.each([
    ["finds its folder again by path under the new id", "/r/p/docs", [[0, "/r"], [1, "/r/p"], [9, "/r/p/docs"]]],
    ["goes back to the root when the folder is gone", "/r/q/gone", []],
  ])("%s", async (_label, zoomed, expected) => {
    const { workspace, send, state } = await beforeRefresh();
    await workspace.zoomMap(shownItem(state(), zoomed));
    expect(state().mapPath.at(-1)).toMatchObject({ scanId: "scan-1", path: zoomed });
    await workspace.refreshRow(shownItem(state(), "/r/q"));
    await send(1, { type: "completed", summary });
    await vi.waitFor(() => expect(state().mapPath.map((node) => [node.scanId, node.id, node.path])).toEqual(expected.map((step) => ["scan-2", ...step])));
  });

  it("draws the refreshed scan's folder until it is found again, and only then releases that scan", async () => {
    const { backend, client, workspace, send, state } = await beforeRefresh();
    await workspace.zoomMap({ scanId: "scan-1", id: 8 });
    backend.hold("scan-2", "getNodePath");
    await workspace.refreshRow(shownItem(state(), "/r/q"));
    await send(1, { type: "completed", summary });
    await vi.waitFor(() => expect(state().shownScanId).toBe("scan-2"));
    expect(state().mapPath.at(-1)).toMatchObject({ scanId: "scan-1", id: 8, path: "/r/p/docs" });
    expect(client.releaseScan).not.toHaveBeenCalled();
    backend.letThrough("scan-2");
    await vi.waitFor(() => expect(state().mapPath.at(-1)).toMatchObject({ scanId: "scan-2", id: 9, path: "/r/p/docs" }));
    expect(client.releaseScan).toHaveBeenCalledWith("scan-1");
  });
});
