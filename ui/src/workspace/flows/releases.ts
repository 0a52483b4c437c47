import type { BackendClient } from "../../client/client";
import { scansOnScreen } from "../scanNodes";
import type { WorkspaceStore } from "../store";

// Freeing the backend's scans the page no longer shows, and stopping walks it has left behind.
// A scan is released once what replaces it is on screen and nothing on screen comes from it any
// longer: no row, largest item, search result or map folder of it is left to act on.
export class ScanReleases {
  // Scans that have left the screen's current place, waiting for the scan or refresh that
  // replaces them to show.
  private leaving: string[] = [];
  // Replaced scans, each released as soon as nothing on screen comes from it.
  private readonly replaced = new Set<string>();

  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
  ) {
    store.react(() => this.releaseUnseen());
  }

  leave(scanId: string | null): void {
    if (scanId !== null && !this.leaving.includes(scanId)) this.leaving.push(scanId);
  }

  // The scan or refresh that replaces them is on screen.
  releaseLeft(): void {
    for (const scanId of this.leaving) this.replaced.add(scanId);
    this.leaving = [];
    this.releaseUnseen();
  }

  // A scan that was to leave is the screen's again (what was to replace it failed).
  keep(scanId: string): void {
    this.leaving = this.leaving.filter((leaving) => leaving !== scanId);
    this.replaced.delete(scanId);
  }

  // Runs after every change of the state: what the change took off the screen is released.
  private releaseUnseen(): void {
    if (this.replaced.size === 0) return;
    const onScreen = scansOnScreen(this.store.getState());
    for (const scanId of this.replaced) {
      if (onScreen.has(scanId)) continue;
      this.replaced.delete(scanId);
      this.release(scanId);
    }
  }

  // Freeing memory is no user flow: a scan that is already gone is no failure worth a banner.
  release(scanId: string): void {
    this.client.releaseScan(scanId).catch(() => undefined);
  }

  // Stops a scan the page has left behind. Nothing is shown: the user has moved on, and a scan
  // that already ended answers its final status unchanged.
  async retire(scanId: string): Promise<void> {
    try {
      await this.client.cancelScan(scanId);
    } catch {
      // Gone already, or the backend cannot answer: either way there is nothing left to stop.
    }
  }
}
