import type { BackendClient } from "../../client/client";
import type { ScanNode } from "../../client/types";
import { isMountPoint, MOUNT_TRASH_REASON } from "../../results/rowMarks";
import type { WorkspaceState } from "../state";
import type { WorkspaceStore } from "../store";

// Why the item actions are off for a scan read from a file (the disabled buttons' title).
export const IMPORTED_SCAN_REASON = "This scan was read from a scan file: its items may not be this computer's files";

// Why the item actions are off for a saved scan: its items are the files as they were.
export const SAVED_SCAN_REASON = "This is a saved scan: rescan the folder to act on its items";

// Why the item actions are off while the tree on screen is still being walked.
export const RUNNING_SCAN_REASON = "The scan is still running: its items can be acted on once it has finished or been cancelled";

// Why the item actions are off for the scan on screen, or null when they are on.
export function itemActionsOff(state: WorkspaceState): string | null {
  if (state.savedScan !== null) return SAVED_SCAN_REASON;
  if (state.scan.status === "running" && state.scanId !== null && state.shownScanId === state.scanId) return RUNNING_SCAN_REASON;
  return state.sourceFile === null ? null : IMPORTED_SCAN_REASON;
}

// Opening an item, showing it in the file manager and moving it to the trash. Each asks the scan
// the item came from for the node's id in that scan's tree, and names the path the user was
// shown, which the backend checks before it touches anything. A trash whose answer arrives
// after the tree on screen was replaced changes nothing on screen.
export class ItemActions {
  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
    private readonly confirm: (question: string) => boolean,
    // Told of each item of the shown scan moved to the trash.
    private readonly onTrashed: (path: string) => void,
    // Told once the move is done, to bring the totals up to date.
    private readonly afterTrash: (items: readonly ScanNode[]) => void = () => undefined,
  ) {}

  off(): string | null {
    return itemActionsOff(this.store.getState());
  }

  // True when the actions are off; a key pressed on a scan still running is told why.
  private refused(): boolean {
    const reason = this.off();
    if (reason === RUNNING_SCAN_REASON) this.store.showError(reason);
    return reason !== null;
  }

  async openRow(node: ScanNode): Promise<void> {
    if (this.refused()) return;
    try {
      await this.client.openItem(node.scanId, node.id, node.path);
      this.store.clearError();
    } catch (failure) {
      this.store.showError(failure);
    }
  }

  async revealRow(node: ScanNode): Promise<void> {
    if (this.refused()) return;
    try {
      await this.client.revealItem(node.scanId, node.id, node.path);
      this.store.clearError();
    } catch (failure) {
      this.store.showError(failure);
    }
  }

  async trashRow(node: ScanNode): Promise<void> {
    if (this.refused()) return;
    if (isMountPoint(node)) {
      this.store.showError(MOUNT_TRASH_REASON);
      return;
    }
    if (!this.confirm(`Move ${node.path} to Trash?`)) return;
    const epoch = this.store.epoch;
    try {
      const status = await this.client.trashItem(node.scanId, node.id, node.path);
      if (this.store.isCurrent(epoch)) {
        this.onTrashed(node.path);
        this.store.dispatch({ type: "staleChanged", stale: status.stale });
        this.store.clearError();
        this.afterTrash([node]);
      }
    } catch (failure) {
      this.store.showError(failure);
    }
  }
}
