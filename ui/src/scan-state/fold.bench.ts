import { bench, describe } from "vitest";
import type { BackendClient } from "../client/client";
import type { ScanEvent } from "../client/types";
import { Workspace } from "../workspace/workspace";

// The road one channel message takes in the page: the channel handler queues it, the frame
// delivers the queue to the workspace, which folds it into the scan state in one update.
describe("scan events through the channel handler", () => {
  const EVENTS = 1_000_000;
  const BATCH = 5_000;
  bench(
    `${EVENTS} progress events in batches of ${BATCH}`,
    async () => {
      let handler: ((event: ScanEvent) => void) | null = null;
      const frames: (() => void)[] = [];
      const client = {
        saveSettings: async () => undefined,
        startScan: async (_root: string, _options: unknown, onEvent: (event: ScanEvent) => void) => {
          handler = onEvent;
          return { scanId: "bench" };
        },
        getScanSummary: async () => ({ scanId: "bench", status: "running", stale: false, summary: null, errorMessage: null }),
      } as unknown as BackendClient;
      const workspace = new Workspace(client, { scheduleFrame: (run) => frames.push(run), statusPollMs: 1e9 });
      await workspace.beginScan("/bench");
      const push = handler as unknown as (event: ScanEvent) => void;
      for (let sent = 0; sent < EVENTS; sent += BATCH) {
        for (let i = 1; i <= BATCH; i++) push({ type: "progress", entriesScanned: sent + i, bytesScanned: (sent + i) * 4096, currentPath: "/bench/some/file" });
        frames.shift()?.();
      }
      if (workspace.getState().scan.entriesScanned !== EVENTS) throw new Error("events lost");
      workspace.stop();
    },
    { iterations: 5, warmupIterations: 1 },
  );
});
