import { Inspector } from "../insights/Inspector";
import { ResultsTable } from "../results/ResultsTable";
import type { WorkspaceState } from "./state";
import type { Workspace } from "./workspace";

export function ContentGrid({ state, workspace }: { state: WorkspaceState; workspace: Workspace }) {
  return (
    <div className="content-grid">
      <ResultsTable
        scan={state.scan}
        childrenById={state.children}
        childTotals={state.childTotals}
        expanded={state.expanded}
        sort={state.sort}
        workspace={workspace}
      />
      <Inspector files={state.largestFiles} folders={state.largestFolders} extensions={state.extensions} />
    </div>
  );
}
