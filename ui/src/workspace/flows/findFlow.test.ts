import { describe, expect, it, vi } from "vitest";
import { finished, inScan, row, summary } from "../../testing/workspaceHarness";

describe("find", () => {
  const rest = () => new Promise((done) => setTimeout(done, 20));

  it("searches the shown scan once typing rests, and a result reveals its item in the table", async () => {
    const { workspace, client, state } = await finished();
    workspace.setFindQuery("n");
    workspace.setFindQuery("n1");
    expect(state().find).toMatchObject({ query: "n1", open: true });
    await rest();
    expect(client.findNodes).toHaveBeenCalledTimes(1);
    expect(client.findNodes).toHaveBeenCalledWith("scan-1", "n1", 1000);
    expect(state().find).toMatchObject({ answeredScanId: "scan-1", answeredQuery: "n1", total: 1500, highlight: 0 });
    expect(state().find.items.map((node) => node.id)).toEqual([10, 2]);

    workspace.highlightFound(5);
    expect(state().find.highlight).toBe(1);
    await workspace.revealFound(inScan("scan-1", row(10, 0, "file")));
    expect(state().find).toMatchObject({ query: "n1", open: false });
    expect(state().selectedId).toBe(10);
    expect(state().expanded.has(1)).toBe(true);

    // Back in the field: the answer it has is shown again without asking.
    workspace.openFind();
    await rest();
    expect(state().find.open).toBe(true);
    expect(client.findNodes).toHaveBeenCalledTimes(1);
  });

  it("shows a refused search's reason; Escape's close clears the text and asks nothing more", async () => {
    const tooLong = "the query is longer than 1024 bytes";
    const { workspace, client, state } = await finished({ findNodes: vi.fn(async () => Promise.reject(tooLong)) });
    workspace.setFindQuery("x".repeat(2000));
    await rest();
    expect(state().find).toMatchObject({ failure: tooLong, items: [] });
    workspace.setFindQuery("y");
    workspace.closeFind();
    await rest();
    expect(client.findNodes).toHaveBeenCalledTimes(1);
    expect(state().find).toMatchObject({ query: "", open: false });
  });

  it("waits for a running scan's tree, is closed by a new scan, and searches that scan when opened again", async () => {
    const { workspace, client, send, state } = await finished();
    await workspace.beginScan("/r");
    workspace.setFindQuery("n");
    await rest();
    expect(client.findNodes).not.toHaveBeenCalled();
    await send(1, { type: "completed", summary });
    await rest();
    expect(client.findNodes).toHaveBeenCalledWith("scan-2", "n", 1000);

    await workspace.beginScan("/r");
    expect(state().find).toMatchObject({ query: "n", open: false });
    await send(2, { type: "completed", summary });
    workspace.openFind();
    await rest();
    expect(client.findNodes).toHaveBeenLastCalledWith("scan-3", "n", 1000);
    expect(state().find.answeredScanId).toBe("scan-3");
  });
});
