import { describe, expect, it, vi } from "vitest";
import type { BackendClient } from "../../client/client";
import type { Settings } from "../../client/types";
import { deferred } from "../../testing/fixtures";
import { settle, setup } from "../../testing/workspaceHarness";

describe("start-up", () => {
  it("loads volumes and settings apart: one failing keeps the other", async () => {
    const { workspace, state } = setup({
      listVolumes: vi.fn(async () => Promise.reject("volumes unavailable")),
    });
    await workspace.start();
    expect(state().settings).toEqual({ recentRoots: ["/old"], favoriteRoots: ["/fav"] });
    expect(state().errorMessage).toBe("volumes unavailable");
  });
});

describe("settings", () => {
  it("are not saved over the stored lists before they have loaded", async () => {
    const load = deferred<Settings>();
    const { client, workspace, state } = setup({ getSettings: vi.fn(() => load.promise) });
    const started = workspace.start();
    await workspace.beginScan("/r");
    await workspace.toggleFavorite("/r");
    expect(client.saveSettings).not.toHaveBeenCalled();
    load.resolve({ recentRoots: ["/a", "/b"], favoriteRoots: ["/f"] });
    await started;
    await settle();
    const expected = { recentRoots: ["/r", "/a", "/b"], favoriteRoots: ["/f", "/r"] };
    expect(state().settings).toEqual(expected);
    expect(client.saveSettings).toHaveBeenCalledTimes(1);
    expect(client.saveSettings).toHaveBeenCalledWith(expected);
  });

  it("are never saved when they failed to load", async () => {
    const { client, workspace, state } = setup({ getSettings: vi.fn(() => Promise.reject(new Error("stored settings are not an object"))) });
    await workspace.start();
    await workspace.beginScan("/r");
    await workspace.toggleFavorite("/r");
    expect(client.saveSettings).not.toHaveBeenCalled();
    expect(state().settings.favoriteRoots).toEqual(["/r"]);
    expect(client.startScan).toHaveBeenCalled();
    // The banner went with the scan's start; the sidebar's note stays.
    expect(state().errorMessage).toBeNull();
    expect(state().settingsUnreadable).toBe(true);
  });

  it("clear the unreadable note once they load", async () => {
    const getSettings = vi.fn<BackendClient["getSettings"]>().mockRejectedValueOnce("damaged");
    getSettings.mockResolvedValue({ recentRoots: ["/a"], favoriteRoots: [] });
    const { workspace, state } = setup({ getSettings });
    await workspace.start();
    expect(state().settingsUnreadable).toBe(true);
    await workspace.start();
    expect(state().settingsUnreadable).toBe(false);
    expect(state().settings.recentRoots).toEqual(["/a"]);
  });

  it("report a failed favorite save and a failed picker in the banner", async () => {
    const { workspace, state } = setup({
      saveSettings: vi.fn(() => Promise.reject("the settings file cannot be written")),
      pickFolder: vi.fn(() => Promise.reject("no picker")),
    });
    await workspace.start();
    await workspace.toggleFavorite("/x");
    expect(state().errorMessage).toBe("the settings file cannot be written");
    await workspace.chooseFolder();
    expect(state().errorMessage).toBe("no picker");
  });
});

describe("theme", () => {
  it("loads the stored choice and saves each new one; a failed save shows in the banner", async () => {
    const { workspace, client, state } = setup({ saveTheme: vi.fn(async () => Promise.reject("the settings file cannot be written")) });
    expect(state().theme).toBe("system");
    await workspace.start();
    expect(state().theme).toBe("dark");
    workspace.chooseTheme("light");
    expect(state().theme).toBe("light");
    expect(client.saveTheme).toHaveBeenCalledWith("light");
    await settle();
    expect(state().errorMessage).toBe("the settings file cannot be written");
  });

  it("keeps a choice made before the stored one arrived, and follows the system when none can be read", async () => {
    const stored = deferred<"dark">();
    const { workspace, state } = setup({ getTheme: vi.fn(() => stored.promise) });
    const started = workspace.start();
    workspace.chooseTheme("light");
    stored.resolve("dark");
    await started;
    expect(state().theme).toBe("light");

    const unreadable = setup({ getTheme: vi.fn(async () => Promise.reject("damaged")) });
    await unreadable.workspace.start();
    expect(unreadable.state().theme).toBe("system");
    expect(unreadable.state().errorMessage).toBeNull();
  });
});
