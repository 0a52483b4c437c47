import { GitCompareArrows, History, RefreshCw, X } from "lucide-react";
import type { ChangedNodeInfo, SavedScan } from "../client/types";
import { formatAge, formatMoment } from "../format/age";
import { formatBytes, formatCount } from "../format/format";
import type { WorkspaceState } from "../workspace/state";
import type { ChangesState } from "../workspace/flows/savedScansFlow";
import type { Workspace } from "../workspace/workspace";
import { formatChange } from "./changeText";
import { useSavedScans } from "./useSavedScans";

// What the page says about saved scans above the results: the banner of a saved scan on screen,
// a save that failed, and the changes since a saved scan of the root.
export function SavedScansStrip({ state, workspace }: { state: WorkspaceState; workspace: Workspace }) {
  const saved = useSavedScans(workspace);
  const bases = workspace.savedScans.bases();
  const running = state.scan.status === "running";
  return (
    <div className="saved-strip">
      {saved.saveFailure !== null && (
        <div className="saved-notice" role="status">
          <span>This scan could not be saved for later: {saved.saveFailure}</span>
          <button type="button" className="icon-button compact" aria-label="Dismiss" title="Dismiss" onClick={() => workspace.savedScans.dismissSaveFailure()}>
            <X size={14} />
          </button>
        </div>
      )}
      {state.savedScan !== null && !running && (
        <div className="saved-banner" role="status">
          <History size={16} aria-hidden="true" />
          <span>
            <strong>Saved {formatAge(state.savedScan.savedAt)}</strong> <span className="muted-line">({formatMoment(state.savedScan.savedAt)}): the folder as it was then.</span>
          </span>
          <button type="button" className="secondary-action compact-action" onClick={() => void workspace.rescan()}>
            <RefreshCw size={15} />
            Rescan
          </button>
        </div>
      )}
      {bases.length > 0 && <ChangesBar bases={bases} changes={saved.changes} workspace={workspace} />}
      {saved.changes !== null && <ChangesView changes={saved.changes} workspace={workspace} />}
    </div>
  );
}

function ChangesBar({ bases, changes, workspace }: { bases: SavedScan[]; changes: ChangesState | null; workspace: Workspace }) {
  const chosen = changes?.base ?? bases[0];
  if (chosen === undefined) return null;
  const flow = workspace.savedScans;
  const on = changes !== null;
  return (
    <div className="changes-bar">
      <button
        type="button"
        className={on ? "secondary-action compact-action toggled" : "secondary-action compact-action"}
        aria-pressed={on}
        onClick={() => (on ? flow.closeChanges() : void flow.showChanges(chosen))}
      >
        <GitCompareArrows size={15} />
        Changes since {formatAge(chosen.savedAt)}
      </button>
      {bases.length > 1 && (
        <select
          aria-label="Compare with the saved scan of"
          value={chosen.id}
          onChange={(event) => {
            const base = bases.find((saved) => saved.id === event.target.value);
            if (base !== undefined) void flow.showChanges(base);
          }}
        >
          {bases.map((saved) => (
            <option key={saved.id} value={saved.id}>
              {formatMoment(saved.savedAt)} · {formatBytes(saved.summary.totalLogicalBytes)}
            </option>
          ))}
        </select>
      )}
    </div>
  );
}

// A changed entry; one that is still there shows itself in the table when chosen.
function ChangeRow({ node, onReveal }: { node: ChangedNodeInfo; onReveal: ((node: ChangedNodeInfo) => void) | null }) {
  const removed = onReveal === null;
  const was = removed ? `was ${formatBytes(node.logicalBytes)}` : node.isNew ? formatBytes(node.logicalBytes) : `now ${formatBytes(node.logicalBytes)}`;
  const content = (
    <>
      <span className="change-name truncate">{node.name}</span>
      <span className="change-path truncate">{node.path}</span>
      <span className={node.changeLogicalBytes >= 0 ? "change-size grew" : "change-size shrank"}>
        {node.isNew ? "New" : formatChange(node.changeLogicalBytes)}
      </span>
      <span className="change-was">{was}</span>
    </>
  );
  return (
    <li className={removed ? "change-row removed" : undefined} title={node.path}>
      {onReveal === null ? (
        content
      ) : (
        <button type="button" className="change-row change-reveal" onClick={() => onReveal(node)}>
          {content}
        </button>
      )}
    </li>
  );
}

function ChangeList({ title, nodes, onReveal, empty }: { title: string; nodes: readonly ChangedNodeInfo[]; onReveal: ((node: ChangedNodeInfo) => void) | null; empty: string }) {
  return (
    <section className="change-list" aria-label={title}>
      <h3>{title}</h3>
      {nodes.length === 0 ? (
        <p className="muted-line">{empty}</p>
      ) : (
        <ul>
          {nodes.map((node) => (
            <ChangeRow key={node.id} node={node} onReveal={onReveal} />
          ))}
        </ul>
      )}
    </section>
  );
}

// "What changed": the totals, the files that grew most, those that shrank most, and the entries
// gone from anywhere in the folder, with the path they had (struck out: nothing is left to act on).
function ChangesView({ changes, workspace }: { changes: ChangesState; workspace: Workspace }) {
  const { totals } = changes;
  const reveal = (node: ChangedNodeInfo) => void workspace.revealNode({ scanId: changes.scanId, id: node.id });
  return (
    <section className="changes-view" aria-label="What changed">
      <header className="changes-head">
        <h2>What changed since {formatMoment(changes.base.savedAt)}</h2>
        {totals !== null && (
          <p className="changes-totals">
            <span className="grew">{formatChange(totals.grewBytes)} grew or appeared</span>
            <span className="shrank">{formatChange(-totals.shrankBytes)} shrank or vanished</span>
            <span>{formatCount(totals.added)} new</span>
            <span>{formatCount(totals.removed)} removed</span>
          </p>
        )}
      </header>
      {changes.loading && <p className="muted-line">Comparing with the saved scan…</p>}
      {changes.failure !== null && (
        <p className="saved-notice" role="alert">
          The scans could not be compared: {changes.failure}
        </p>
      )}
      {!changes.loading && changes.failure === null && (
        <div className="change-lists">
          <ChangeList title="Grew most" nodes={changes.grew} onReveal={reveal} empty="Nothing grew" />
          <ChangeList title="Shrank most" nodes={changes.shrank} onReveal={reveal} empty="Nothing shrank" />
          <ChangeList
            title={changes.removedTotal > changes.removed.length ? `Removed (${formatCount(changes.removedTotal)}, largest shown)` : "Removed"}
            nodes={changes.removed}
            onReveal={null}
            empty="Nothing removed"
          />
        </div>
      )}
    </section>
  );
}
