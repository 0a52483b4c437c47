import type { Workspace } from "../workspace";
import { describe, expect, it, vi } from "vitest";
import type { NodeInfo } from "../../client/types";
import { deferred } from "../../testing/fixtures";
import { finished, inScan, row, settle } from "../../testing/workspaceHarness";

describe("the table", () => {
  it("fetches a folder's children once and keeps them for reopening", async () => {
    const { client, workspace, state } = await finished();
    const folder = inScan("scan-1", row(1, 2));
    await workspace.toggleRow(folder);
    await workspace.toggleRow(folder);
    expect(state().expanded.has(1)).toBe(false);
    await workspace.toggleRow(folder);
    expect(state().expanded.has(1)).toBe(true);
    expect(vi.mocked(client.getChildren).mock.calls.filter(([, node]) => node === 1)).toHaveLength(1);
    await workspace.toggleRow(inScan("scan-1", row(2, 0, "file")));
    expect(state().expanded.has(2)).toBe(false);
  });

  it("keeps a folder closed when its children fail to load", async () => {
    const getChildren = vi.fn(async (_id: string, nodeId: number | null) =>
      nodeId === null ? { items: [row(1, 2)], total: 1, offset: 0, limit: 1000 } : Promise.reject({ kind: "invalidNode", message: { message: "node 1 does not exist in this scan" } }),
    );
    const { workspace, state } = await finished({ getChildren });
    await workspace.toggleRow(inScan("scan-1", row(1, 2)));
    expect(state().expanded.has(1)).toBe(false);
    expect(state().errorMessage).toBe("node 1 does not exist in this scan");
  });

  it("asks before trashing and sends nothing on no", async () => {
    const { client, workspace, confirm, state } = await finished();
    confirm.mockReturnValueOnce(false);
    await workspace.trashRow(inScan("scan-1", row(2, 0, "file")));
    expect(confirm).toHaveBeenCalledWith("Move /r/n2 to Trash?");
    expect(client.trashItem).not.toHaveBeenCalled();
    await workspace.trashRow(inScan("scan-1", row(2, 0, "file")));
    expect(client.trashItem).toHaveBeenCalledWith("scan-1", 2, "/r/n2");
    expect(state().stale).toBe(true);
    expect(state().children.get(0)?.map((n) => n.id)).toEqual([1, 2]);
  });

  it("ends a partly loaded folder with a row that appends the next page", async () => {
    // A folder of 2,500 children, served in pages of at most 1,000.
    const all = Array.from({ length: 2500 }, (_, i) => row(100 + i, 0, "file"));
    const getChildren = vi.fn(async (_id: string, nodeId: number | null, _sort: unknown, offset: number, limit: number) =>
      nodeId === null ? { items: [row(1, 2500)], total: 1, offset, limit } : { items: all.slice(offset, offset + limit), total: all.length, offset, limit },
    );
    const { workspace, state } = await finished({ getChildren });
    await workspace.toggleRow(inScan("scan-1", row(1, 2500)));
    expect(state().children.get(1)).toHaveLength(1000);
    expect(state().childTotals.get(1)).toBe(2500);
    await Promise.all([workspace.showMore(1), workspace.showMore(1)]);
    await workspace.showMore(1);
    expect(getChildren.mock.calls.filter(([, node]) => node === 1).map(([, , , offset]) => offset)).toEqual([0, 1000, 2000]);
    expect(state().children.get(1)?.map((n) => n.id)).toEqual(all.map((n) => n.id));
  });

  it("drops a page that arrives after the results were reloaded", async () => {
    const page = deferred<{ items: NodeInfo[]; total: number; offset: number; limit: number }>();
    const { client, workspace, state } = await finished();
    await workspace.toggleRow(inScan("scan-1", row(1, 2)));
    vi.mocked(client.getChildren).mockReturnValueOnce(page.promise);
    const more = workspace.showMore(1);
    workspace.changeSort("name");
    page.resolve({ items: [row(12)], total: 3, offset: 2, limit: 1000 });
    await more;
    await settle();
    expect(state().children.has(1)).toBe(false);
  });

  it.each<[string, (workspace: Workspace) => Promise<void>]>([
    ["closed", async (workspace) => workspace.closeBanners()],
    ["a reveal succeeds", (workspace) => workspace.revealRow(inScan("scan-1", row(2, 0, "file")))],
    ["a move to the trash succeeds", (workspace) => workspace.trashRow(inScan("scan-1", row(2, 0, "file")))],
    ["an open succeeds", (workspace) => workspace.openRow(inScan("scan-1", row(2, 0, "file")))],
  ])("puts a failed open in the banner without the system's code, until %s", async (_label, next) => {
    const openItem = vi.fn(async (): Promise<void> => undefined);
    openItem.mockRejectedValueOnce({ kind: "io", message: { message: "/r/n2: Permission denied (os error 13)" } });
    const { workspace, state } = await finished({ openItem });
    await workspace.openRow(inScan("scan-1", row(2, 0, "file")));
    expect(state().errorMessage).toBe("/r/n2: Permission denied");
    await next(workspace);
    expect(state().errorMessage).toBeNull();
  });
});
