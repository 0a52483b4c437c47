import { useEffect, useMemo, useSyncExternalStore } from "react";
import type { BackendClient } from "../client/client";
import { Workspace } from "./workspace";
import type { WorkspaceState } from "./state";

// One workspace for the life of the component; started when shown, stopped when torn down so
// that late answers are dropped.
export function useWorkspace(client: BackendClient): [Workspace, WorkspaceState] {
  const workspace = useMemo(() => new Workspace(client), [client]);
  useEffect(() => {
    void workspace.start();
    return () => workspace.stop();
  }, [workspace]);
  const state = useSyncExternalStore(workspace.subscribe, workspace.getState);
  return [workspace, state];
}
