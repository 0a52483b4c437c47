import { describe, expect, it, vi } from "vitest";
import type { BackendClient } from "../../client/client";
import { DEFAULT_SCAN_CHOICES, type ScanChoices } from "../../settings/scanOptions";
import { deferred } from "../../testing/fixtures";
import { finished, inScan, row, settle, setup, summary } from "../../testing/workspaceHarness";

const STORED: ScanChoices = { ...DEFAULT_SCAN_CHOICES, stayOnFilesystem: false, includeHidden: false };
const refusal = (message: string) => ({ kind: "invalidPath", message: { message } });

describe("scan options", () => {
  it("start the walks with the stored choices and exclusions, and with one file system and links counted once by default", async () => {
    const defaults = setup();
    await defaults.workspace.start();
    await defaults.workspace.beginScan("/r");
    expect(defaults.client.startScan).toHaveBeenCalledWith(
      "/r",
      { includeHidden: true, stayOnFilesystem: true, followSymlinks: false, computeAllocated: true, countLinksOnce: true, enterNetworkFilesystems: false, exclusions: [] },
      expect.any(Function),
    );

    const stored = setup({ getScanChoices: vi.fn(async () => STORED), getExclusions: vi.fn(async () => ["node_modules"]) });
    await stored.workspace.start();
    await stored.workspace.beginScan("/r");
    expect(stored.client.startScan).toHaveBeenCalledWith("/r", expect.objectContaining({ stayOnFilesystem: false, includeHidden: false, exclusions: ["node_modules"] }), expect.any(Function));
  });

  it("save each changed choice, which the next walk uses; a stored value arriving after the change does not replace it", async () => {
    const load = deferred<ScanChoices>();
    const { workspace, client, state } = setup({ getScanChoices: vi.fn(() => load.promise) });
    const started = workspace.start();
    workspace.setScanChoice("followSymlinks", true);
    load.resolve(STORED);
    await started;
    expect(state().scanChoices).toEqual({ ...DEFAULT_SCAN_CHOICES, followSymlinks: true });
    expect(client.saveScanChoices).toHaveBeenLastCalledWith({ ...DEFAULT_SCAN_CHOICES, followSymlinks: true });
    await workspace.beginScan("/r");
    expect(client.startScan).toHaveBeenCalledWith("/r", expect.objectContaining({ followSymlinks: true }), expect.any(Function));
  });

  it("keep the defaults when the stored ones cannot be read, without a banner of their own", async () => {
    const { workspace, state } = setup({ getScanChoices: vi.fn(async () => Promise.reject("damaged")), getExclusions: vi.fn(async () => Promise.reject("damaged")) });
    await workspace.start();
    expect(state().scanChoices).toEqual(DEFAULT_SCAN_CHOICES);
    expect(state().exclusions).toEqual([]);
    expect(state().errorMessage).toBeNull();
  });
});

describe("exclusions", () => {
  it("join the list only once the backend accepts the whole list; a refusal is answered with its text and nothing is saved", async () => {
    const checkExclusions = vi.fn<BackendClient["checkExclusions"]>(async (patterns) => {
      if (patterns.includes("[abc")) throw refusal("exclusion [abc: the bracket is not closed");
    });
    const { workspace, client, state } = setup({ getExclusions: vi.fn(async () => ["node_modules"]), checkExclusions });
    await workspace.start();

    expect(await workspace.addExclusion("[abc")).toBe("exclusion [abc: the bracket is not closed");
    expect(checkExclusions).toHaveBeenLastCalledWith(["node_modules", "[abc"]);
    expect(state().exclusions).toEqual(["node_modules"]);
    expect(client.saveExclusions).not.toHaveBeenCalled();

    expect(await workspace.addExclusion("  *.iso ")).toBeNull();
    expect(state().exclusions).toEqual(["node_modules", "*.iso"]);
    expect(client.saveExclusions).toHaveBeenLastCalledWith(["node_modules", "*.iso"]);

    workspace.removeExclusion("node_modules");
    expect(state().exclusions).toEqual(["*.iso"]);
    await settle();
    expect(client.saveExclusions).toHaveBeenLastCalledWith(["*.iso"]);
  });

  it.each([
    ["an empty pattern", "   ", "Type a name pattern (node_modules, *.iso) or an absolute path"],
    ["a pattern already listed", "node_modules", "node_modules is already excluded"],
  ])("refuse %s without asking the backend", async (_case, typed, answer) => {
    const { workspace, client } = setup({ getExclusions: vi.fn(async () => ["node_modules"]) });
    await workspace.start();
    expect(await workspace.addExclusion(typed)).toBe(answer);
    expect(client.checkExclusions).not.toHaveBeenCalled();
    expect(client.saveExclusions).not.toHaveBeenCalled();
  });

  it("are saved in the order they were made, and a failed save shows in the banner", async () => {
    const first = deferred<void>();
    const saveExclusions = vi.fn<BackendClient["saveExclusions"]>().mockImplementationOnce(() => first.promise).mockRejectedValueOnce("the settings file cannot be written");
    const { workspace, state } = setup({ saveExclusions });
    await workspace.start();
    await workspace.addExclusion("a");
    await workspace.addExclusion("b");
    // The second save waits for the first.
    expect(saveExclusions).toHaveBeenCalledTimes(1);
    first.resolve();
    await settle();
    expect(saveExclusions.mock.calls).toEqual([[["a"]], [["a", "b"]]]);
    expect(state().errorMessage).toBe("the settings file cannot be written");
  });

  it("take a folder of the table by its full path, say so until the next scan, and report a refusal in the banner", async () => {
    const { workspace, client, state, send } = await finished({ getExclusions: vi.fn(async () => []) });
    const folder = inScan("scan-1", row(1, 2));
    await workspace.excludeFolder(folder);
    expect(state().exclusions).toEqual(["/r/n1"]);
    expect(state().excludedFolder).toBe("/r/n1");
    expect(client.saveExclusions).toHaveBeenLastCalledWith(["/r/n1"]);
    // A path is taken as it is: a folder's name may end in a space.
    await workspace.excludeFolder({ ...folder, id: 4, path: "/r/trailing " });
    expect(state().exclusions).toEqual(["/r/n1", "/r/trailing "]);
    workspace.removeExclusion("/r/trailing ");

    await workspace.rescan();
    expect(state().excludedFolder).toBeNull();
    expect(client.startScan).toHaveBeenLastCalledWith("/r", expect.objectContaining({ exclusions: ["/r/n1"] }), expect.any(Function));
    await send(1, { type: "completed", summary });

    // Removing the exclusion the notice names ends the notice.
    await workspace.excludeFolder(inScan("scan-2", row(2, 2)));
    workspace.removeExclusion("/r/n2");
    expect(state().excludedFolder).toBeNull();

    (client.checkExclusions as ReturnType<typeof vi.fn>).mockRejectedValueOnce(refusal("1,000 exclusions at most"));
    await workspace.excludeFolder(folder);
    expect(state().errorMessage).toBe("/r/n1 is already excluded");
    await workspace.excludeFolder(inScan("scan-2", row(3, 2)));
    expect(state().errorMessage).toBe("1,000 exclusions at most");
    expect(state().exclusions).toEqual(["/r/n1"]);
  });
});

describe("rows kept without entering them", () => {
  it("scan a mounted file system as a scan of its own", async () => {
    const { workspace, client, state } = await finished();
    await workspace.scanFilesystem({ ...inScan("scan-1", row(5)), path: "/r/mnt", skipped: "otherFilesystem", filesystemType: "tmpfs" });
    expect(client.startScan).toHaveBeenLastCalledWith("/r/mnt", expect.objectContaining({ stayOnFilesystem: true }), expect.any(Function));
    expect(state().currentRoot).toBe("/r/mnt");
  });

  it("never send a mount point to the trash: the reason shows, nothing is asked", async () => {
    const { workspace, client, confirm, state } = await finished();
    await workspace.trashRow({ ...inScan("scan-1", row(5)), path: "/r/proc", skipped: "kernelFilesystem", filesystemType: "proc" });
    expect(confirm).not.toHaveBeenCalled();
    expect(client.trashItem).not.toHaveBeenCalled();
    expect(state().errorMessage).toBe("A folder where a file system is mounted cannot be moved to the trash");
  });

  it("name the path a hard link is counted at, asking the backend once per counted file", async () => {
    const getNodePath = vi.fn(async () => [row(0, 2), row(1, 2), { ...row(10), path: "/r/n1/original" }]);
    const { workspace } = await finished({ getNodePath });
    const link = { ...inScan("scan-1", row(7)), kind: "file" as const, linkCount: 2, linkOf: 10 };
    expect(await workspace.countedPath(link)).toBe("/r/n1/original");
    expect(await workspace.countedPath({ ...link, id: 8 })).toBe("/r/n1/original");
    expect(getNodePath).toHaveBeenCalledTimes(1);
    expect(getNodePath).toHaveBeenCalledWith("scan-1", 10);
  });
});
