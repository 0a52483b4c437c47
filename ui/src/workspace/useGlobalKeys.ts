import { useEffect } from "react";
import type { Workspace } from "./workspace";

// Keys that work wherever the focus is: F5 scans the shown root again (and never reloads the
// page, which would drop the scan on screen).
export function useGlobalKeys(workspace: Workspace): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "F5" || event.ctrlKey || event.altKey || event.metaKey) return;
      event.preventDefault();
      if (workspace.getState().scan.status !== "running") void workspace.rescan();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [workspace]);
}
