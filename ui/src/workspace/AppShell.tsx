import { useCallback, useEffect, useState } from "react";
import { client as defaultClient, type BackendClient } from "../client/client";
import { ErrorsPanel } from "../errors/ErrorsPanel";
import { SavedScansStrip } from "../saved-scans/SavedScansStrip";
import { applyTheme } from "../settings/theme";
import { ContentGrid } from "./ContentGrid";
import { ErrorBanner } from "./ErrorBanner";
import { MetricsBand } from "./MetricsBand";
import { Sidebar } from "./Sidebar";
import { Toolbar } from "./Toolbar";
import { useGlobalKeys } from "./useGlobalKeys";
import { useWorkspace } from "./useWorkspace";

export function AppShell({ client = defaultClient }: { client?: BackendClient }) {
  const [workspace, state] = useWorkspace(client);
  const withError = state.errorMessage !== null;
  const [errorsOpen, setErrorsOpen] = useState(false);
  const openErrors = useCallback(() => setErrorsOpen(true), []);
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
          stale={state.stale}
          mapShown={state.layout.mapShown}
          find={state.find}
          searchable={state.shownScanId !== null && ended}
          workspace={workspace}
        />
        {withError && <ErrorBanner message={state.errorMessage ?? ""} />}
        <MetricsBand scan={state.scan} onOpenErrors={state.scanId === null ? null : openErrors} />
        <SavedScansStrip state={state} workspace={workspace} />
        <ContentGrid state={state} workspace={workspace} />
      </main>
      {errorsOpen && state.scanId !== null && (
        <ErrorsPanel key={state.scanId} scanId={state.scanId} total={errorCount} workspace={workspace} onClose={closeErrors} />
      )}
    </div>
  );
}
