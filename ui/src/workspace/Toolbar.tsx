import { memo } from "react";
import { LayoutGrid, RefreshCcw, X } from "lucide-react";
import { baseName } from "../format/format";
import type { Workspace } from "./workspace";

interface ToolbarProps {
  currentRoot: string | null;
  running: boolean;
  stale: boolean;
  mapShown: boolean;
  workspace: Workspace;
}

export const Toolbar = memo(function Toolbar({ currentRoot, running, stale, mapShown, workspace }: ToolbarProps) {
  return (
    <header className="toolbar">
      <div className="scan-title">
        <small className="truncate">{currentRoot === null ? "No scan loaded" : baseName(currentRoot)}</small>
        <strong className="truncate">{currentRoot ?? "No scan loaded"}</strong>
      </div>
      <div className="toolbar-end">
        <div className="toolbar-view">
          <button
            type="button"
            className={mapShown ? "icon-button toggled" : "icon-button"}
            title={mapShown ? "Hide map" : "Show map"}
            aria-label={mapShown ? "Hide map" : "Show map"}
            aria-pressed={mapShown}
            onClick={() => workspace.showMap(!mapShown)}
          >
            <LayoutGrid size={17} />
          </button>
        </div>
        <div className="toolbar-actions">
          {stale && <span className="stale-badge">Stale</span>}
          {stale && !running && (
            <button type="button" className="stale-refresh" title="Refresh the folders that changed" onClick={() => void workspace.refreshStale()}>
              Refresh
            </button>
          )}
          {running ? (
            <button type="button" className="icon-button danger" title="Cancel scan" aria-label="Cancel scan" onClick={() => void workspace.cancelCurrentScan()}>
              <X size={17} />
            </button>
          ) : currentRoot !== null ? (
            <button type="button" className="icon-button" title="Rescan" aria-label="Rescan" onClick={() => void workspace.rescan()}>
              <RefreshCcw size={17} />
            </button>
          ) : null}
        </div>
      </div>
    </header>
  );
});
