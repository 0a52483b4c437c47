import type { ScanViewStatus } from "../scan-state/scanReducer";
import { unreadableRootEmptyText } from "../workspace/flows/unreadableRoot";

// What the table says while it has no rows: why the root could not be read, that a walk found the
// folder empty, that its entries are still being asked for, or that no scan is on screen.
export function emptyTableText(status: ScanViewStatus, rootLoaded: boolean, unreadableRoot: string | null): string {
  if (unreadableRoot !== null) return unreadableRootEmptyText(unreadableRoot);
  if (status === "idle") return "No scan loaded";
  if (!rootLoaded) return "Loading…";
  return status === "cancelled" ? "Nothing was walked in this folder before the scan was cancelled" : "This folder is empty";
}
