import { useEffect, useState, useSyncExternalStore } from "react";
import type { BackendClient } from "../client/client";
import { Workspace } from "./workspace";
import type { WorkspaceState } from "./state";

// One workspace for the life of the component: useState's initializer runs once and React keeps
// its value (a memo may be dropped and built again, which would lose the screen state). Started
// when shown, stopped when torn down so that late answers are dropped.
export function useWorkspace(client: BackendClient): [Workspace, WorkspaceState] {
  const [workspace] = useState(() => new Workspace(client));
  useEffect(() => {
    void workspace.start();
    return () => workspace.stop();
  }, [workspace]);
  const state = useSyncExternalStore(workspace.subscribe, workspace.getState);
  return [workspace, state];
}
