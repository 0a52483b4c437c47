import { memo } from "react";
import { Download, FileJson, LayoutGrid, PanelRight, RefreshCcw, X } from "lucide-react";
import { baseName } from "../format/format";
import { FindField } from "../find/FindField";
import type { FindState } from "./state";
import { REFRESH_CHANGED_LABEL, REFRESH_CHANGED_TITLE, rescanLabel } from "./rescanLabel";
import type { Workspace } from "./workspace";

interface ToolbarProps {
  currentRoot: string | null;
  // For a scan read from a file: the file, and the root path the file names.
  sourceFile: string | null;
  scanRoot: string | null;
  exportable: boolean;
  running: boolean;
  // The inspector shown over the table in a window too narrow for it beside the table.
  insightsOpen: boolean;
  onToggleInsights: () => void;
  stale: boolean;
  mapShown: boolean;
  find: FindState;
  shownScanId: string | null;
  // A finished scan is on screen: its tree can be searched.
  searchable: boolean;
  workspace: Workspace;
}

function ScanTitle({ currentRoot, sourceFile, scanRoot, running }: Pick<ToolbarProps, "currentRoot" | "sourceFile" | "scanRoot" | "running">) {
  if (sourceFile === null) {
    return (
      <div className="scan-title">
        <small className="truncate">{currentRoot === null ? "No scan loaded" : baseName(currentRoot)}</small>
        <strong className="truncate">{currentRoot ?? "No scan loaded"}</strong>
      </div>
    );
  }
  // A file's scan names another machine's folder (or this one's as it was): the file is shown too.
  return (
    <div className="scan-title">
      <small className="truncate">{scanRoot !== null ? baseName(scanRoot) : running ? "Reading scan file" : "Scan file not read"}</small>
      <span className="scan-title-line">
        <strong className="truncate">{scanRoot ?? sourceFile}</strong>
        <span className="file-badge" title={sourceFile}>
          <FileJson size={13} />
          <span className="truncate">{baseName(sourceFile)}</span>
        </span>
      </span>
    </div>
  );
}

export const Toolbar = memo(function Toolbar({
  currentRoot,
  sourceFile,
  scanRoot,
  exportable,
  running,
  insightsOpen,
  onToggleInsights,
  stale,
  mapShown,
  find,
  shownScanId,
  searchable,
  workspace,
}: ToolbarProps) {
  // A scan read from a file has no folders of this computer to walk again, nor has a saved scan
  // (its root is walked anew whole, by Rescan).
  const refreshOff = workspace.itemActionsOff();
  return (
    <header className="toolbar">
      <ScanTitle currentRoot={currentRoot} sourceFile={sourceFile} scanRoot={scanRoot} running={running} />
      <FindField find={find} shownScanId={shownScanId} ready={searchable} workspace={workspace} />
      <div className="toolbar-end">
        <div className="toolbar-view">
          <button type="button" className="insights-toggle" aria-pressed={insightsOpen} title="The largest files, folders and extensions" onClick={onToggleInsights}>
            <PanelRight size={16} aria-hidden="true" />
            {insightsOpen ? "Hide insights" : "Show insights"}
          </button>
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
            <button
              type="button"
              className="stale-refresh"
              title={refreshOff ?? REFRESH_CHANGED_TITLE}
              disabled={refreshOff !== null}
              onClick={() => void workspace.refreshStale()}
            >
              {REFRESH_CHANGED_LABEL}
            </button>
          )}
          {exportable && (
            <button type="button" className="icon-button" title="Export Scan…" aria-label="Export Scan…" onClick={() => void workspace.exportCurrentScan()}>
              <Download size={17} />
            </button>
          )}
          {/* Cancel has a place of its own, left of the rescan button, which stays where it is
              (off while the scan runs): a double-click on the rescan button never cancels the
              scan its first click began. */}
          {running && (
            <button type="button" className="cancel-scan" title="Cancel scan" aria-label="Cancel scan" onClick={() => void workspace.cancelCurrentScan()}>
              <X size={15} aria-hidden="true" />
              Cancel scan
            </button>
          )}
          {currentRoot !== null && (
            <button
              type="button"
              className="icon-button"
              title={rescanLabel(sourceFile !== null)}
              aria-label={rescanLabel(sourceFile !== null)}
              disabled={running}
              onClick={() => void workspace.rescan()}
            >
              <RefreshCcw size={17} />
            </button>
          )}
        </div>
      </div>
    </header>
  );
});
