import { useSyncExternalStore } from "react";
import type { SavedScansState } from "../workspace/flows/savedScansFlow";
import type { Workspace } from "../workspace/workspace";

export function useSavedScans(workspace: Workspace): SavedScansState {
  return useSyncExternalStore(workspace.savedScans.subscribe, workspace.savedScans.getState);
}
