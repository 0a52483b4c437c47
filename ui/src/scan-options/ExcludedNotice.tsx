import { X } from "lucide-react";
import type { Workspace } from "../workspace/workspace";

// Said once a folder of the table joined the exclusions: the scan on screen still holds it, the
// next one leaves it out; the user can scan again now.
export function ExcludedNotice({ path, running, workspace }: { path: string | null; running: boolean; workspace: Workspace }) {
  if (path === null) return null;
  return (
    <div className="notice-banner" role="status">
      <span className="truncate" title={path}>
        {path} is excluded from now on: the next scan leaves it out.
      </span>
      <button type="button" className="text-button" disabled={running} onClick={() => void workspace.rescan()}>
        Rescan now
      </button>
      <button type="button" className="icon-button compact" title="Dismiss" aria-label="Dismiss" onClick={() => workspace.dismissExcludedFolder()}>
        <X size={15} />
      </button>
    </div>
  );
}
