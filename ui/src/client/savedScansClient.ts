import { currentBridge } from "./bridge";
import { readScanEventLines } from "./eventLines";
import type { ChangeTotals, ChangedNodeInfo, RemovedPage, SavedScan, ScanEvent, StartScanResult } from "./types";

// The commands on saved scans and on changes between two scans. Outside the application there is
// no cache folder: nothing is saved, and nothing can be compared.
export interface SavedScansClient {
  listSavedScans(): Promise<SavedScan[]>;
  // Reads a saved scan into a scan of its own; `onEvent` null when only its status is followed.
  openSavedScan(savedId: string, onEvent: ((event: ScanEvent) => void) | null): Promise<StartScanResult>;
  forgetSavedScan(savedId: string): Promise<void>;
  compareScans(scanId: string, baseScanId: string): Promise<ChangeTotals>;
  getTopChanges(scanId: string, baseScanId: string, kind: "grew" | "shrank", limit: number): Promise<ChangedNodeInfo[]>;
  getRemoved(scanId: string, baseScanId: string, nodeId: number, offset: number, limit: number): Promise<RemovedPage>;
}

const NO_COMPARISON = "Scans are compared only inside the application";

export const savedScansClient: SavedScansClient = {
  async listSavedScans() {
    const bridge = currentBridge();
    if (!bridge) return [];
    return (await bridge.invoke("list_saved_scans", {})) as SavedScan[];
  },

  async openSavedScan(savedId, onEvent) {
    const bridge = currentBridge();
    if (!bridge) throw new Error("There are no saved scans outside the application");
    const args: Record<string, unknown> = { saved_id: savedId };
    if (onEvent !== null) {
      args.progress_channel = bridge.createLineChannel
        ? bridge.createLineChannel((text) => readScanEventLines(text, onEvent))
        : bridge.createChannel((message) => onEvent(message as ScanEvent));
    }
    return (await bridge.invoke("open_saved_scan", args)) as StartScanResult;
  },

  async forgetSavedScan(savedId) {
    const bridge = currentBridge();
    if (bridge) await bridge.invoke("forget_saved_scan", { saved_id: savedId });
  },

  async compareScans(scanId, baseScanId) {
    const bridge = currentBridge();
    if (!bridge) throw new Error(NO_COMPARISON);
    return (await bridge.invoke("compare_scans", { scan_id: scanId, base_scan_id: baseScanId })) as ChangeTotals;
  },

  async getTopChanges(scanId, baseScanId, kind, limit) {
    const bridge = currentBridge();
    if (!bridge) throw new Error(NO_COMPARISON);
    return (await bridge.invoke("get_top_changes", { scan_id: scanId, base_scan_id: baseScanId, kind, limit })) as ChangedNodeInfo[];
  },

  async getRemoved(scanId, baseScanId, nodeId, offset, limit) {
    const bridge = currentBridge();
    if (!bridge) throw new Error(NO_COMPARISON);
    return (await bridge.invoke("get_removed", { scan_id: scanId, base_scan_id: baseScanId, node_id: nodeId, offset, limit })) as RemovedPage;
  },
};
