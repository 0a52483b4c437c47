import type { BackendClient } from "../../client/client";

// Freeing the backend's scans the page no longer shows, and stopping walks it has left behind.
export class ScanReleases {
  // Scans that have left the screen, released once the scan or refresh that replaces them shows.
  private leaving: string[] = [];

  constructor(private readonly client: BackendClient) {}

  leave(scanId: string | null): void {
    if (scanId !== null && !this.leaving.includes(scanId)) this.leaving.push(scanId);
  }

  // The scan or refresh that replaces them is on screen.
  releaseLeft(): void {
    const leaving = this.leaving;
    this.leaving = [];
    for (const scanId of leaving) this.release(scanId);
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
