import type { BackendClient } from "../../client/client";
import type { SavedScan, ScanEvent, ScanOptions } from "../../client/types";
import { baseName, errorText } from "../../format/format";
import type { WorkspaceAction, WorkspaceState } from "../state";
import type { WorkspaceStore } from "../store";
import type { RefreshFlow } from "./refreshFlow";
import type { ScanReleases } from "./releases";
import type { ResultsFlow } from "./resultsFlow";
import type { RunningWalk } from "./runningWalk";
import type { SettingsFlow } from "./settingsFlow";

// The name offered for an export: the scanned folder's name, ".json" added.
export function exportFileName(root: string | null): string {
  const base = root === null ? "" : baseName(root);
  // A drive or file-system root names no folder; characters no file name may hold become "_".
  if (base === "" || /^[\\/]+$/.test(base)) return "scan.json";
  return `${base.replace(/[\\/:*?"<>|]/g, "_")}.json`;
}

// A walk of a root whose complete results were on screen takes their place: a cancel would leave
// only the sizes walked so far, so it is asked first.
function cancelQuestion(previous: WorkspaceState, begun: Extract<WorkspaceAction, { type: "scanBegun" }>): string | null {
  const { scan, sourceFile, shownScanId, scanId } = previous;
  const complete = scan.status === "complete" && scan.summary?.cancelled !== true && shownScanId !== null && shownScanId === scanId;
  if (!complete || sourceFile !== null || begun.sourceFile !== undefined) return null;
  const root = scan.summary?.root ?? previous.currentRoot;
  if (root !== begun.root && previous.currentRoot !== begun.root) return null;
  return `Stop scanning ${begun.root}? Only the sizes walked so far would be shown, in place of the complete results from before.`;
}

// Scans: a walk of a folder of this computer or the reading of a scan file, started from the
// pickers, the sidebar or Rescan, and the export of a finished one. Each scan begins a new epoch
// of the screen; the events and answers of a scan that a newer one replaced are dropped, and
// that scan is stopped and released.
export class ScanFlow {
  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
    private readonly walk: RunningWalk,
    private readonly releases: ScanReleases,
    private readonly refresh: RefreshFlow,
    private readonly results: ResultsFlow,
    private readonly settings: SettingsFlow,
    // The options a walk starts with: the user's stored choices as they are when it starts.
    private readonly options: () => ScanOptions,
  ) {}

  async beginScan(root: string): Promise<void> {
    await this.runScan({ type: "scanBegun", root }, root, async (onEvent) => {
      return (await this.client.startScan(root, this.options(), onEvent)).scanId;
    });
  }

  // A scan file is shown as a scan: the same events, Cancel and queries; its item actions are off.
  // The scan on screen stays underneath while the file is read, and is shown again, with the
  // reason in the banner, when the file cannot be read.
  async openScanFile(path: string): Promise<void> {
    const { scan, scanId, shownScanId } = this.store.getState();
    const keepShown = (scan.status === "complete" || scan.status === "cancelled") && scanId !== null && shownScanId === scanId;
    // A file is not a root of this computer: it does not go into the recent roots.
    await this.runScan({ type: "scanBegun", root: path, sourceFile: path, keepShown }, null, async (onEvent) => {
      return (await this.client.openScanFile(path, onEvent)).scanId;
    });
  }

  // A saved scan is shown at once as it was saved; Rescan walks its root anew.
  async openSavedScan(saved: SavedScan): Promise<void> {
    const savedScan = { id: saved.id, savedAt: saved.savedAt };
    await this.runScan({ type: "scanBegun", root: saved.root, savedScan }, saved.root, async (onEvent) => {
      return (await this.client.openSavedScan(saved.id, onEvent)).scanId;
    });
  }

  async chooseFolder(): Promise<void> {
    let picked: string | null;
    try {
      picked = await this.client.pickFolder();
    } catch (failure) {
      this.store.showError(failure);
      return;
    }
    if (typeof picked === "string" && picked !== "") await this.beginScan(picked);
  }

  async chooseScanFile(): Promise<void> {
    let picked: string | null;
    try {
      picked = await this.client.pickScanFile();
    } catch (failure) {
      this.store.showError(failure);
      return;
    }
    if (typeof picked === "string" && picked !== "") await this.openScanFile(picked);
  }

  // A scan read from a file is read again; a walk walks again.
  async rescan(): Promise<void> {
    const { currentRoot, sourceFile } = this.store.getState();
    if (sourceFile !== null) await this.openScanFile(sourceFile);
    else if (currentRoot !== null) await this.beginScan(currentRoot);
  }

  async exportCurrentScan(): Promise<void> {
    const { scanId, scan } = this.store.getState();
    if (scanId === null || (scan.status !== "complete" && scan.status !== "cancelled")) return;
    try {
      const path = await this.client.pickExportFile(exportFileName(scan.root));
      if (typeof path !== "string" || path === "") return;
      await this.client.exportScan(scanId, path);
      this.store.dispatch({ type: "noticeShown", message: `Scan exported to ${path}` });
    } catch (failure) {
      this.store.showError(failure);
    }
  }

  private async runScan(
    begun: Extract<WorkspaceAction, { type: "scanBegun" }>,
    recentRoot: string | null,
    start: (onEvent: (event: ScanEvent) => void) => Promise<string>,
  ): Promise<void> {
    const epoch = this.store.newEpoch();
    // The scan this one replaces, while it may still be walking: it is stopped once the new
    // scan's start has answered, so it neither slows the new walk nor holds its tree for nothing.
    const previous = this.store.getState();
    const { scanId: previousId, scan: previousScan } = previous;
    const replaced = previousScan.status === "running" ? previousId : null;
    this.walk.begin(cancelQuestion(previous, begun));
    this.releases.leave(previousId);
    this.refresh.supersede();
    this.store.dispatch(begun);

    const onEvent = this.walk.eventHandler((events) => {
      if (this.store.isCurrent(epoch)) this.store.dispatch({ type: "scanEvents", events });
    });

    // A failed save (a full disk is when a disk-usage tool is needed most) does not stop the scan:
    // its text goes to the banner, and the recent list on screen stays as shown.
    if (recentRoot !== null) {
      try {
        await this.settings.pushRecent(recentRoot);
      } catch (failure) {
        if (this.store.isCurrent(epoch)) this.store.showError(failure);
      }
      // A newer scan began while the settings were saved: this one is not started at all.
      if (!this.store.isCurrent(epoch)) return;
    }

    // The scan could not start, or failed: the running view is left, for the scan kept
    // underneath when there is one.
    const stopped = (message: string) => {
      if (!this.store.isCurrent(epoch)) return;
      if (begun.keepShown === true) this.showAgain(previous, message);
      else this.store.dispatch({ type: "scanStopped", message });
    };

    let scanId: string;
    try {
      scanId = await start(onEvent);
    } catch (failure) {
      if (replaced !== null) void this.releases.retire(replaced);
      stopped(errorText(failure));
      return;
    }
    if (replaced !== null) void this.releases.retire(replaced);
    // A newer scan began while this one was starting: nobody will look at it.
    if (!this.store.isCurrent(epoch)) {
      void this.releases.retire(scanId);
      this.releases.release(scanId);
      return;
    }
    this.store.dispatch({ type: "scanIdReceived", scanId });
    this.releases.releaseLeft();
    await this.walk.started(epoch, scanId, (message) => {
      if (begun.keepShown === true) this.releases.release(scanId);
      stopped(message);
    });
  }

  // The scan kept underneath is the screen's again, as it was, and is not released; its results
  // on screen are not loaded again.
  private showAgain(previous: WorkspaceState, message: string): void {
    const { scanId, scan, currentRoot, sourceFile, savedScan } = previous;
    if (scanId !== null) {
      this.releases.keep(scanId);
      this.results.keepShown(scanId, scan.status);
    }
    this.store.dispatch({ type: "scanAbandoned", scanId, scan, currentRoot, sourceFile, savedScan, message });
  }
}
