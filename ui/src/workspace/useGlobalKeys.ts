import { useEffect } from "react";
import { FIND_FIELD_ID } from "../find/findKeys";
import type { Workspace } from "./workspace";

// Keys that work wherever the focus is: Ctrl+F goes to the search field; F5 scans the shown
// root again (and never reloads the page, which would drop the scan on screen).
export function useGlobalKeys(workspace: Workspace): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === "f") {
        event.preventDefault();
        const field = document.getElementById(FIND_FIELD_ID);
        if (field instanceof HTMLInputElement && !field.disabled) {
          field.focus();
          field.select();
        }
        return;
      }
      if (event.key !== "F5" || event.ctrlKey || event.altKey || event.metaKey) return;
      event.preventDefault();
      if (workspace.getState().scan.status !== "running") void workspace.rescan();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [workspace]);
}
