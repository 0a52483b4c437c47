import { FindResults } from "../find/FindResults";
import { Inspector } from "../insights/Inspector";
import { ResultsTable } from "../results/ResultsTable";
import { TreemapView } from "../treemap/TreemapView";
import { browsingWalk } from "./flows/liveResults";
import { mapScanId } from "./scanNodes";
import { Splitter } from "./Splitter";
import type { WorkspaceState } from "./state";
import type { Workspace } from "./workspace";

export function ContentGrid({ state, workspace, insightsOpen }: { state: WorkspaceState; workspace: Workspace; insightsOpen: boolean }) {
  const { layout, scan } = state;
  const ended = scan.status === "complete" || scan.status === "cancelled";
  // A running walk's tree so far is shown as it fills.
  const live = browsingWalk(state);
  // Rows of a walk's tree so far, still on screen after the walk ends until its results replace them.
  const walkingRows = live || state.snapshotShown;
  const running = scan.status === "running";
  // While a search is open its results take the table's place.
  const finding = ended && state.shownScanId !== null && state.find.open && state.find.query !== "";
  const rows = layout.mapShown ? `minmax(0, ${1 - layout.mapShare}fr) 7px minmax(0, ${layout.mapShare}fr)` : "minmax(0, 1fr)";
  return (
    <div className={insightsOpen ? "content-grid insights-open" : "content-grid"}>
      <div className="results-column" style={{ gridTemplateRows: rows }}>
        {finding && state.shownScanId !== null ? (
          <FindResults find={state.find} scanId={state.shownScanId} workspace={workspace} />
        ) : (
          <ResultsTable
            scan={scan}
            live={live}
            walkingRows={walkingRows}
            childrenById={state.children}
            childTotals={state.childTotals}
            expanded={state.expanded}
            sort={state.sort}
            selectedId={state.selectedId}
            revealCount={state.revealCount}
            actionsOff={workspace.itemActionsOff()}
            unreadableRoot={state.unreadableRoot}
            workspace={workspace}
          />
        )}
        {layout.mapShown && <Splitter share={layout.mapShare} workspace={workspace} />}
        {layout.mapShown && (
          <TreemapView
            scanId={mapScanId(state)}
            ready={ended || (live && state.shownScanId !== null)}
            running={running}
            live={live}
            snapshot={state.snapshotCount}
            measure={state.sort.by === "allocatedBytes" ? "allocatedBytes" : "logicalBytes"}
            mapPath={state.mapPath}
            selectedId={state.selectedId}
            tableScanId={state.shownScanId}
            unreadableRoot={state.unreadableRoot}
            workspace={workspace}
          />
        )}
      </div>
      <Inspector files={state.largestFiles} folders={state.largestFolders} extensions={state.extensions} walking={walkingRows} workspace={workspace} />
    </div>
  );
}
