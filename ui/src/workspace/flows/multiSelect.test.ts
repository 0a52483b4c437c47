import { describe, expect, it, vi } from "vitest";
import type { ScanNode } from "../../client/types";
import { finished, inScan, row, settle, summary } from "../../testing/workspaceHarness";
import { markedTotals, trashQuestion } from "./multiSelect";

const node = (id: number, path: string, bytes: number, kind: ScanNode["kind"] = "file"): ScanNode =>
  inScan("scan-1", { ...row(id, 0, kind), path, logicalBytes: bytes });

describe("the marked items' totals", () => {
  it.each([
    ["items side by side add up", [node(1, "/r/a", 5), node(2, "/r/b", 7)], 2, 12],
    ["an item inside a marked folder counts once", [node(1, "/r/d", 100, "directory"), node(2, "/r/d/x", 40), node(3, "/r/d/e/y", 10)], 1, 100],
    ["a file whose name extends a folder's is not inside it", [node(1, "/r/d", 100, "directory"), node(2, "/r/dx", 3)], 2, 103],
  ])("%s", (_name, nodes, count, bytes) => {
    expect(markedTotals(nodes)).toEqual({ count, bytes });
  });
});

describe("the confirmation", () => {
  const many = (count: number) => Array.from({ length: count }, (_, i) => node(i, `/r/f${i}`, 1));
  it.each([
    ["one item is named alone", many(1), "Move /r/f0 to Trash?"],
    ["a few are each listed", many(3), "Move 3 items to Trash?\n\n/r/f0\n/r/f1\n/r/f2"],
    ["past ten, the rest are counted", many(12), `Move 12 items to Trash?\n\n${many(10).map((n) => n.path).join("\n")}\nand 2 more`],
  ])("%s", (_name, items, question) => {
    expect(trashQuestion(items)).toBe(question);
  });
});

describe("several items moved to the trash", () => {
  // scan-1 of /r shows n1 (a folder) and n2 (a file) at its root.
  const shownRow = (state: ReturnType<Awaited<ReturnType<typeof finished>>["state"]>, id: number) =>
    state.children.get(0)?.find((item) => item.id === id) as ScanNode;

  it("marks with Ctrl-click (the selected row along) and Shift-click, asks once, moves them in one command and walks their folder again at once", async () => {
    const { client, workspace, state, confirm } = await finished();
    workspace.selectRow(shownRow(state(), 1));
    workspace.toggleMark(shownRow(state(), 2));
    expect([...workspace.marks.getState().nodes.keys()]).toEqual([1, 2]);
    workspace.toggleMark(shownRow(state(), 2));
    workspace.extendMarks(shownRow(state(), 2));
    expect([...workspace.marks.getState().nodes.keys()]).toEqual([1, 2]);

    await workspace.marks.trashMarked();
    expect(confirm).toHaveBeenCalledWith("Move 2 items to Trash?\n\n/r/n1\n/r/n2");
    expect(client.trashItems).toHaveBeenCalledWith("scan-1", [
      { nodeId: 1, expectedPath: "/r/n1" },
      { nodeId: 2, expectedPath: "/r/n2" },
    ]);
    expect(client.trashItem).not.toHaveBeenCalled();
    await settle();
    // Both lay in the root: its walk begins without a click.
    expect(client.refreshFolder).toHaveBeenCalledWith("scan-1", 0, expect.any(Function));
    expect(workspace.marks.getState()).toMatchObject({ nodes: new Map(), undo: { trashIds: ["t0", "t1"], paths: ["/r/n1", "/r/n2"] } });
  });

  it("names the refused items in the banner, and offers Undo for the moved ones only", async () => {
    const refused = { kind: "invalidNode", message: { message: "node 2 is /r/other, not /r/n2: nothing was done" } };
    const { client, workspace, state, send } = await finished({
      trashItems: vi.fn(async (id: string) => ({
        results: [{ ok: { trashId: "t-one" } }, { error: refused }],
        status: { scanId: id, status: "complete" as const, stale: true, summary: null, errorMessage: null },
      })),
    });
    workspace.toggleMark(shownRow(state(), 1));
    workspace.toggleMark(shownRow(state(), 2));
    await workspace.marks.trashMarked();
    expect(state().errorMessage).toBe("1 of 2 items could not be moved to the trash: /r/n2: node 2 is /r/other, not /r/n2: nothing was done");
    expect(workspace.marks.getState().undo).toEqual({ trashIds: ["t-one"], paths: ["/r/n1"] });

    // The walk after the move ends; Undo then puts the item back and walks its folder again.
    await settle();
    await send(1, { type: "completed", summary });
    await settle();
    await workspace.marks.undo();
    expect(client.restoreItems).toHaveBeenCalledWith(["t-one"]);
    expect(workspace.marks.getState().undo).toBeNull();
    await vi.waitFor(() => expect(client.refreshFolder).toHaveBeenCalledTimes(2));
  });

  it("asks nothing and moves nothing when the question is answered no", async () => {
    const { client, workspace, state, confirm } = await finished();
    confirm.mockReturnValueOnce(false);
    workspace.toggleMark(shownRow(state(), 2));
    await workspace.marks.trashMarked();
    expect(client.trashItems).not.toHaveBeenCalled();
    expect(workspace.marks.getState().nodes.size).toBe(1);
  });

  it("drops the marks when another tree takes the screen", async () => {
    const { workspace, state, send } = await finished();
    workspace.toggleMark(shownRow(state(), 2));
    await workspace.beginScan("/r");
    await send(1, { type: "completed", summary });
    await settle();
    expect(workspace.marks.getState().nodes.size).toBe(0);
  });
});
