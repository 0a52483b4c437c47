import { useCallback, useEffect, useState } from "react";
import { client as defaultClient, type BackendClient } from "../client/client";
import { ErrorsPanel } from "../errors/ErrorsPanel";
import { SavedScansStrip } from "../saved-scans/SavedScansStrip";
import { applyTheme } from "../settings/theme";
import { ContentGrid } from "./ContentGrid";
import { Banners } from "./Banners";
import { ExcludedNotice } from "../scan-options/ExcludedNotice";
import { MetricsBand } from "./MetricsBand";
import { SelectionBar } from "./SelectionBar";
import { Sidebar } from "./Sidebar";
import { Toolbar } from "./Toolbar";
import { useGlobalKeys } from "./useGlobalKeys";
import { useInsightsOverlay } from "./useInsightsOverlay";
import { useWorkspace } from "./useWorkspace";

export function AppShell({ client = defaultClient }: { client?: BackendClient }) {
  const [workspace, state] = useWorkspace(client);
  const withError = state.errorMessage !== null;
  const [errorsOpen, setErrorsOpen] = useState(false);
  const openErrors = useCallback(() => setErrorsOpen(true), []);
  // Below 1100 px the inspector is hidden unless the user asks for it.
  const [insightsOpen, toggleInsights] = useInsightsOverlay();
  const closeBanners = useCallback(() => workspace.closeBanners(), [workspace]);
  const rescan = useCallback(() => void workspace.rescan(), [workspace]);
  const closeErrors = useCallback(() => setErrorsOpen(false), []);
  const errorCount = state.scan.summary?.errorCount ?? 0;
  const ended = state.scan.status === "complete" || state.scan.status === "cancelled";
  useEffect(() => applyTheme(document.documentElement, state.theme), [state.theme]);
  useGlobalKeys(workspace);
  return (
    <div className="app-shell">
      <Sidebar
        volumes={state.volumes}
        settings={state.settings}
        settingsUnreadable={state.settingsUnreadable}
        theme={state.theme}
        workspace={workspace}
      />
      <main className={withError ? "workspace with-error" : "workspace"}>
        <Toolbar
          currentRoot={state.currentRoot}
          sourceFile={state.sourceFile}
          scanRoot={state.scan.root}
          exportable={state.scanId !== null && ended}
          running={state.scan.status === "running"}
          insightsOpen={insightsOpen}
          onToggleInsights={toggleInsights}
          stale={state.stale}
          mapShown={state.layout.mapShown}
          find={state.find}
          shownScanId={state.shownScanId}
          searchable={state.shownScanId !== null && ended}
          workspace={workspace}
        />
        <Banners
          errorMessage={state.errorMessage}
          notice={state.notice}
          scan={state.scan}
          imported={state.sourceFile !== null}
          onClose={closeBanners}
          onRescan={rescan}
        >
          <ExcludedNotice path={state.excludedFolder} running={state.scan.status === "running"} workspace={workspace} />
        </Banners>
        <MetricsBand scan={state.scan} onOpenErrors={state.scanId === null ? null : openErrors} />
        <SavedScansStrip state={state} workspace={workspace} />
        <ContentGrid state={state} workspace={workspace} insightsOpen={insightsOpen} />
        <SelectionBar workspace={workspace} actionsOff={workspace.itemActionsOff()} />
      </main>
      {errorsOpen && state.scanId !== null && (
        <ErrorsPanel key={state.scanId} scanId={state.scanId} total={errorCount} workspace={workspace} onClose={closeErrors} />
      )}
    </div>
  );
}
