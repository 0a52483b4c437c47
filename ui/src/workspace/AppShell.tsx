import { client as defaultClient, type BackendClient } from "../client/client";
import { ContentGrid } from "./ContentGrid";
import { ErrorBanner } from "./ErrorBanner";
import { MetricsBand } from "./MetricsBand";
import { Sidebar } from "./Sidebar";
import { Toolbar } from "./Toolbar";
import { useWorkspace } from "./useWorkspace";

export function AppShell({ client = defaultClient }: { client?: BackendClient }) {
  const [workspace, state] = useWorkspace(client);
  const withError = state.errorMessage !== null;
  return (
    <div className="app-shell">
      <Sidebar
        volumes={state.volumes}
        settings={state.settings}
        settingsUnreadable={state.settingsUnreadable}
        workspace={workspace}
      />
      <main className={withError ? "workspace with-error" : "workspace"}>
        <Toolbar
          currentRoot={state.currentRoot}
          running={state.scan.status === "running"}
          stale={state.stale}
          workspace={workspace}
        />
        {withError && <ErrorBanner message={state.errorMessage ?? ""} />}
        <MetricsBand scan={state.scan} />
        <ContentGrid state={state} workspace={workspace} />
      </main>
    </div>
  );
}
