import { ChevronRight } from "lucide-react";
import type { ScanNode } from "../client/types";
import type { Workspace } from "../workspace/workspace";

// The way from the scan root down to the map's root; each step leads back up.
export function MapBreadcrumb({ path, workspace, truncated }: { path: readonly ScanNode[]; workspace: Workspace; truncated: boolean }) {
  return (
    <nav className="map-breadcrumb" aria-label="Map folder">
      {path.length === 0 ? (
        <span className="map-crumb current">Whole scan</span>
      ) : (
        path.map((node, index) => {
          const last = index === path.length - 1;
          // The last two folders keep their whole names; the ones above give way first.
          const kept = index >= path.length - 2;
          return (
            <span key={node.id} className={kept ? "map-step kept" : "map-step"}>
              {index > 0 && <ChevronRight size={13} aria-hidden="true" />}
              {last ? (
                <span className="map-crumb current truncate" title={node.path}>
                  {node.name}
                </span>
              ) : (
                <button type="button" className="map-crumb truncate" title={node.path} onClick={() => void workspace.zoomMap(node)}>
                  {node.name}
                </button>
              )}
            </span>
          );
        })
      )}
      {truncated && <span className="map-note">Some folders are drawn whole</span>}
    </nav>
  );
}
