import { describe, expect, it, vi } from "vitest";
import type { FindAnswer } from "../../client/types";
import { deferred } from "../../testing/fixtures";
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

  it("leaves an earlier text's results in view but not to act on until the new text's answer comes", async () => {
    const { workspace, client, state } = await finished();
    workspace.setFindQuery("n1");
    await rest();
    workspace.highlightFound(1);
    expect(state().find).toMatchObject({ answeredQuery: "n1", highlight: 1 });

    const answer = deferred<FindAnswer>();
    vi.mocked(client.findNodes).mockReturnValueOnce(answer.promise);
    workspace.setFindQuery("n2");
    await rest();
    expect(state().find).toMatchObject({ query: "n2", answeredQuery: "n1", open: true });
    // Enter on the highlighted result, and the keys that move the highlight, do nothing: the
    // earlier result never reaches the table's selection, where Delete would act on it.
    const earlier = state().find.items[1];
    if (earlier === undefined) throw new Error("no earlier result");
    await workspace.revealFound(earlier);
    workspace.highlightFound(0);
    expect(state().find).toMatchObject({ open: true, highlight: 1 });
    expect(state().selectedId).toBeNull();

    answer.resolve({ total: 1, items: [row(11, 0, "file")] });
    await rest();
    expect(state().find).toMatchObject({ answeredQuery: "n2", highlight: 0 });
    const found = state().find.items[0];
    if (found === undefined) throw new Error("no result");
    await workspace.revealFound(found);
    expect(state().selectedId).toBe(11);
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
